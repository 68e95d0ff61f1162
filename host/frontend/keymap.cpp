#include "host/frontend/keymap.h"

#include <array>
#include <cctype>
#include <string>

namespace host::keys {
namespace {

constexpr std::uint8_t kScanLeftShift = 0x2A;
constexpr std::uint8_t kScanCtrl = 0x1D;
constexpr std::uint8_t kScanAlt = 0x38;
constexpr std::uint8_t kBreakBit = 0x80;
constexpr std::uint8_t kExtended = 0xE0;

struct CharKey {
  char ch;
  std::uint8_t scan;
  bool shifted;
};

// The US layout: every printable ASCII character and the key that types it.
constexpr std::array<CharKey, 95> kCharKeys{{
    {' ', 0x39, false},  {'!', 0x02, true},  {'"', 0x28, true},  {'#', 0x04, true},
    {'$', 0x05, true},   {'%', 0x06, true},  {'&', 0x08, true},  {'\'', 0x28, false},
    {'(', 0x0A, true},   {')', 0x0B, true},  {'*', 0x09, true},  {'+', 0x0D, true},
    {',', 0x33, false},  {'-', 0x0C, false}, {'.', 0x34, false}, {'/', 0x35, false},
    {'0', 0x0B, false},  {'1', 0x02, false}, {'2', 0x03, false}, {'3', 0x04, false},
    {'4', 0x05, false},  {'5', 0x06, false}, {'6', 0x07, false}, {'7', 0x08, false},
    {'8', 0x09, false},  {'9', 0x0A, false}, {':', 0x27, true},  {';', 0x27, false},
    {'<', 0x33, true},   {'=', 0x0D, false}, {'>', 0x34, true},  {'?', 0x35, true},
    {'@', 0x03, true},   {'A', 0x1E, true},  {'B', 0x30, true},  {'C', 0x2E, true},
    {'D', 0x20, true},   {'E', 0x12, true},  {'F', 0x21, true},  {'G', 0x22, true},
    {'H', 0x23, true},   {'I', 0x17, true},  {'J', 0x24, true},  {'K', 0x25, true},
    {'L', 0x26, true},   {'M', 0x32, true},  {'N', 0x31, true},  {'O', 0x18, true},
    {'P', 0x19, true},   {'Q', 0x10, true},  {'R', 0x13, true},  {'S', 0x1F, true},
    {'T', 0x14, true},   {'U', 0x16, true},  {'V', 0x2F, true},  {'W', 0x11, true},
    {'X', 0x2D, true},   {'Y', 0x15, true},  {'Z', 0x2C, true},  {'[', 0x1A, false},
    {'\\', 0x2B, false}, {']', 0x1B, false}, {'^', 0x07, true},  {'_', 0x0C, true},
    {'`', 0x29, false},  {'a', 0x1E, false}, {'b', 0x30, false}, {'c', 0x2E, false},
    {'d', 0x20, false},  {'e', 0x12, false}, {'f', 0x21, false}, {'g', 0x22, false},
    {'h', 0x23, false},  {'i', 0x17, false}, {'j', 0x24, false}, {'k', 0x25, false},
    {'l', 0x26, false},  {'m', 0x32, false}, {'n', 0x31, false}, {'o', 0x18, false},
    {'p', 0x19, false},  {'q', 0x10, false}, {'r', 0x13, false}, {'s', 0x1F, false},
    {'t', 0x14, false},  {'u', 0x16, false}, {'v', 0x2F, false}, {'w', 0x11, false},
    {'x', 0x2D, false},  {'y', 0x15, false}, {'z', 0x2C, false}, {'{', 0x1A, true},
    {'|', 0x2B, true},   {'}', 0x1B, true},  {'~', 0x29, true},
}};
static_assert(kCharKeys.size() == 0x7F - 0x20, "one entry per printable ASCII character");

constexpr KeyWord word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<KeyWord>(scan << 8 | ch);
}

std::uint8_t scan_of(KeyWord key) {
  return static_cast<std::uint8_t>(key >> 8);
}
std::uint8_t char_of(KeyWord key) {
  return static_cast<std::uint8_t>(key & 0xFF);
}

const CharKey* find_char(char ch) {
  const auto index = static_cast<unsigned char>(ch);
  if (index < 0x20 || index >= 0x7F) return nullptr;
  return &kCharKeys[index - 0x20];
}

// The physical key and modifiers behind a key word.
struct Press {
  std::uint8_t scan = 0;
  unsigned modifiers = kNone;
  bool extended = false;  // sent with the E0h prefix (grey cursor block)
};

bool is_grey_block(std::uint8_t scan) {
  return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E;
}

Press press_of(KeyWord key) {
  const std::uint8_t scan = scan_of(key);
  const std::uint8_t ch = char_of(key);
  Press p;
  if (scan == 0) return p;
  if (ch != 0 && ch != kExtended) {
    p.scan = scan;
    // Control characters, Ctrl+Backspace (7Fh) and Ctrl+Enter (0Ah) are typed with Ctrl.
    const bool control_char =
        ch < 0x20 && key != kEnter && key != kEsc && key != kBackspace && key != kTab;
    if (control_char || (ch == 0x7F && scan == 0x0E) || (ch == 0x0A && scan == 0x1C)) {
      p.modifiers = kCtrl;
    } else if (const CharKey* k = find_char(static_cast<char>(ch));
               k != nullptr && k->scan == scan) {
      p.modifiers = k->shifted ? kShift : kNone;
    }
    return p;
  }
  // Keys without a character.
  if (scan >= 0x10 && scan <= 0x32) {  // Alt + letter (and Alt + [ ] ; ' ` \ on later BIOSes)
    p.scan = scan;
    p.modifiers = kAlt;
  } else if (scan == 0x0F) {
    p.scan = scan;
    p.modifiers = kShift;
  } else if (scan >= 0x3B && scan <= 0x44) {
    p.scan = scan;
  } else if (scan >= 0x54 && scan <= 0x5D) {
    p = {static_cast<std::uint8_t>(scan - 0x54 + 0x3B), kShift, false};
  } else if (scan >= 0x5E && scan <= 0x67) {
    p = {static_cast<std::uint8_t>(scan - 0x5E + 0x3B), kCtrl, false};
  } else if (scan >= 0x68 && scan <= 0x71) {
    p = {static_cast<std::uint8_t>(scan - 0x68 + 0x3B), kAlt, false};
  } else if (scan >= 0x78 && scan <= 0x83) {
    p = {static_cast<std::uint8_t>(scan - 0x78 + 0x02), kAlt, false};
  } else if (scan >= 0x85 && scan <= 0x8C) {
    static constexpr unsigned kMods[] = {kNone, kShift, kCtrl, kAlt};
    p = {static_cast<std::uint8_t>(0x57 + (scan - 0x85) % 2), kMods[(scan - 0x85) / 2], false};
  } else if (is_grey_block(scan)) {
    p = {scan, kNone, true};
  } else {
    struct CtrlMove {
      std::uint8_t word_scan;
      std::uint8_t key_scan;
    };
    static constexpr CtrlMove kCtrlMoves[] = {
        {0x73, 0x4B}, {0x74, 0x4D}, {0x75, 0x4F}, {0x76, 0x51}, {0x77, 0x47},
        {0x84, 0x49}, {0x8D, 0x48}, {0x91, 0x50}, {0x92, 0x52}, {0x93, 0x53}};
    for (const CtrlMove& m : kCtrlMoves) {
      if (m.word_scan == scan) return {m.key_scan, kCtrl, true};
    }
    if (scan >= 0x97 && scan <= 0xA3 && scan != 0x9A && scan != 0x9C && scan != 0x9E) {
      return {static_cast<std::uint8_t>(scan - 0x50), kAlt, true};  // Alt + cursor block
    }
    p.scan = scan;  // a key of its own (Esc, keypad keys ...)
  }
  return p;
}

void append_modifiers(std::vector<std::uint8_t>& out, unsigned modifiers, bool release) {
  const std::uint8_t bit = release ? kBreakBit : 0;
  if (modifiers & kShift) out.push_back(kScanLeftShift | bit);
  if (modifiers & kCtrl) out.push_back(kScanCtrl | bit);
  if (modifiers & kAlt) out.push_back(kScanAlt | bit);
}

}  // namespace

KeyWord for_char(std::uint8_t ch) {
  switch (ch) {
    case 0:
      return 0;
    case 0x08:
      return kBackspace;
    case 0x09:
      return kTab;
    case 0x0D:
      return kEnter;
    case 0x1B:
      return kEsc;
    default:
      break;
  }
  if (const CharKey* k = find_char(static_cast<char>(ch))) return word(k->scan, ch);
  if (ch >= 1 && ch <= 26) return word(find_char(static_cast<char>('a' + ch - 1))->scan, ch);
  return word(0, ch);
}

KeyWord alt(char ch) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower >= 'a' && lower <= 'z') return word(find_char(lower)->scan, 0);
  if (lower >= '1' && lower <= '9') return word(static_cast<std::uint8_t>(0x78 + lower - '1'), 0);
  if (lower == '0') return word(0x81, 0);
  if (lower == '-') return word(0x82, 0);
  if (lower == '=') return word(0x83, 0);
  return 0;
}

KeyWord ctrl(char ch) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower >= 'a' && lower <= 'z') {
    return word(find_char(lower)->scan, static_cast<std::uint8_t>(lower - 'a' + 1));
  }
  return 0;
}

KeyWord function_key(int n, unsigned modifier) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    std::uint8_t base = 0x3B;
    if (modifier & kAlt) {
      base = 0x68;
    } else if (modifier & kCtrl) {
      base = 0x5E;
    } else if (modifier & kShift) {
      base = 0x54;
    }
    return word(static_cast<std::uint8_t>(base + n - 1), 0);
  }
  std::uint8_t base = 0x85;
  if (modifier & kAlt) {
    base = 0x8B;
  } else if (modifier & kCtrl) {
    base = 0x89;
  } else if (modifier & kShift) {
    base = 0x87;
  }
  return word(static_cast<std::uint8_t>(base + n - 11), 0);
}

KeyWord with_modifier(KeyWord base, unsigned modifier) {
  if (modifier & kAlt) {
    switch (base) {
      case kHome:
        return 0x9700;
      case kUp:
        return 0x9800;
      case kPgUp:
        return 0x9900;
      case kLeft:
        return 0x9B00;
      case kRight:
        return 0x9D00;
      case kEnd:
        return 0x9F00;
      case kDown:
        return 0xA000;
      case kPgDn:
        return 0xA100;
      case kIns:
        return 0xA200;
      case kDel:
        return 0xA300;
      default:
        return base;
    }
  }
  if (!(modifier & kCtrl)) return base;
  switch (base) {
    case kLeft:
      return 0x7300;
    case kRight:
      return 0x7400;
    case kEnd:
      return 0x7500;
    case kPgDn:
      return 0x7600;
    case kHome:
      return 0x7700;
    case kPgUp:
      return 0x8400;
    case kUp:
      return 0x8D00;
    case kDown:
      return 0x9100;
    case kIns:
      return 0x9200;
    case kDel:
      return 0x9300;
    default:
      return base;
  }
}

KeyWord by_name(std::string_view name) {
  std::string n;
  for (char c : name) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  struct Named {
    const char* name;
    KeyWord key;
  };
  static constexpr Named kNames[] = {
      {"enter", kEnter},
      {"return", kEnter},
      {"esc", kEsc},
      {"escape", kEsc},
      {"tab", kTab},
      {"s-tab", kShiftTab},
      {"shift-tab", kShiftTab},
      {"bksp", kBackspace},
      {"backspace", kBackspace},
      {"bs", kBackspace},
      {"space", kSpace},
      {"up", kUp},
      {"down", kDown},
      {"left", kLeft},
      {"right", kRight},
      {"home", kHome},
      {"end", kEnd},
      {"pgup", kPgUp},
      {"pgdn", kPgDn},
      {"pageup", kPgUp},
      {"pagedown", kPgDn},
      {"ins", kIns},
      {"insert", kIns},
      {"del", kDel},
      {"delete", kDel},
      {"lt", word(0x33, '<')},
      {"gt", word(0x34, '>')},
  };
  for (const Named& k : kNames) {
    if (n == k.name) return k.key;
  }
  unsigned modifier = kNone;
  std::string_view rest = n;
  for (;;) {
    if (rest.starts_with("alt-") || rest.starts_with("a-")) {
      modifier |= kAlt;
      rest.remove_prefix(rest.find('-') + 1);
    } else if (rest.starts_with("ctrl-") || rest.starts_with("c-")) {
      modifier |= kCtrl;
      rest.remove_prefix(rest.find('-') + 1);
    } else if (rest.starts_with("shift-") || rest.starts_with("s-")) {
      modifier |= kShift;
      rest.remove_prefix(rest.find('-') + 1);
    } else {
      break;
    }
  }
  if (rest.size() >= 2 && rest[0] == 'f' &&
      rest.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    if (rest.size() > 3) return 0;
    int fn = 0;
    for (char c : rest.substr(1)) fn = fn * 10 + (c - '0');
    return function_key(fn, modifier);
  }
  if (modifier == kNone) return 0;
  if (rest.size() == 1) {
    if (modifier == kAlt) return alt(rest[0]);
    if (modifier == kCtrl) return ctrl(rest[0]);
    return 0;
  }
  for (const Named& k : kNames) {
    if (rest == k.name && (k.key >> 8) >= 0x47 && (k.key & 0xFF) == 0)
      return with_modifier(k.key, modifier);
  }
  return 0;
}

std::vector<std::uint8_t> make_codes(KeyWord key) {
  std::vector<std::uint8_t> out;
  const Press p = press_of(key);
  if (p.scan == 0) return out;
  append_modifiers(out, p.modifiers, false);
  if (p.extended) out.push_back(kExtended);
  out.push_back(p.scan);
  return out;
}

std::vector<std::uint8_t> break_codes(KeyWord key) {
  std::vector<std::uint8_t> out;
  const Press p = press_of(key);
  if (p.scan == 0) return out;
  if (p.extended) out.push_back(kExtended);
  out.push_back(p.scan | kBreakBit);
  append_modifiers(out, p.modifiers, true);
  return out;
}

}  // namespace host::keys
