#include "host/frontend/terminal_input.h"

#include <array>

#include "host/frontend/cp437.h"
#include "host/frontend/keymap.h"

namespace host {
namespace {

constexpr char kEscChar = '\x1b';
constexpr std::size_t kMaxSequence = 32;  // longer "sequences" are noise
// A string (DCS, APC, OSC ...) longer than this without its terminator is
// dropped as it stands; the rest of it is then read as input.
constexpr std::size_t kMaxString = 64 * 1024;

using keys::KeyWord;

// xterm modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta) to ours.
unsigned modifier_of(int param) {
  if (param < 2) return keys::kNone;
  const int bits = param - 1;
  unsigned m = keys::kNone;
  if (bits & 1) m |= keys::kShift;
  if (bits & (2 | 8)) m |= keys::kAlt;
  if (bits & 4) m |= keys::kCtrl;
  return m;
}

// Up to four numeric parameters; false when one is not a number.
struct Params {
  std::array<int, 4> value{};
  int count = 0;
};

bool parse_params(std::string_view s, Params& p) {
  p = Params{};
  if (s.empty()) return true;
  int current = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (current < 100000) current = current * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      if (p.count < 4) p.value[static_cast<std::size_t>(p.count++)] = any ? current : 0;
      current = 0;
      any = false;
    } else {
      return false;
    }
  }
  if (p.count < 4) p.value[static_cast<std::size_t>(p.count++)] = any ? current : 0;
  return true;
}

KeyWord cursor_key(char final) {
  switch (final) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    default:
      return 0;
  }
}

KeyWord modified(KeyWord base, unsigned modifier) {
  return keys::with_modifier(base, modifier);
}

KeyWord tilde_key(int n, unsigned modifier) {
  switch (n) {
    case 1:
    case 7:
      return modified(keys::kHome, modifier);
    case 4:
    case 8:
      return modified(keys::kEnd, modifier);
    case 2:
      return modified(keys::kIns, modifier);
    case 3:
      return modified(keys::kDel, modifier);
    case 5:
      return modified(keys::kPgUp, modifier);
    case 6:
      return modified(keys::kPgDn, modifier);
    default:
      break;
  }
  struct Fn {
    int code;
    int number;
  };
  static constexpr Fn kFunction[] = {{11, 1}, {12, 2}, {13, 3}, {14, 4},  {15, 5},  {17, 6},
                                     {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}};
  for (const Fn& f : kFunction) {
    if (f.code == n) return keys::function_key(f.number, modifier);
  }
  return 0;
}

void set_key(TerminalEvent& event, bool& has_event, KeyWord key) {
  event = TerminalEvent{};
  event.kind = TerminalEvent::Kind::kKey;
  event.key = key;
  has_event = key != 0;
}

// SGR mouse report body "b;x;y" with final M (press or motion) or m (release).
void sgr_mouse(const Params& p, char final, TerminalEvent& event, bool& has_event) {
  has_event = false;
  if (p.count != 3) return;
  const int b = p.value[0];
  if (b & 64) return;  // wheel
  event = TerminalEvent{};
  event.kind = TerminalEvent::Kind::kMouse;
  event.column = p.value[1] - 1;
  event.row = p.value[2] - 1;
  if (event.column < 0 || event.row < 0) return;
  static constexpr int kButtons[] = {0, 2, 1, -1};  // SGR left, middle, right, none
  event.button = kButtons[b & 3];
  if (b & 32) {
    event.action = TerminalEvent::Action::kMove;
  } else if (final == 'm') {
    event.action = TerminalEvent::Action::kRelease;
  } else {
    event.action = TerminalEvent::Action::kPress;
  }
  if (event.button < 0 && event.action == TerminalEvent::Action::kPress) return;
  has_event = true;
}

// ESC [ ... : `bytes` starts with ESC [.
std::size_t parse_csi(std::string_view bytes, bool complete, TerminalEvent& event,
                      bool& has_event) {
  has_event = false;
  // Linux console F1-F5: ESC [ [ A-E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return complete ? 3 : 0;
    if (bytes[3] >= 'A' && bytes[3] <= 'E')
      set_key(event, has_event, keys::function_key(bytes[3] - 'A' + 1));
    return 4;
  }
  std::size_t i = 2;
  while (i < bytes.size() && i < kMaxSequence) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7E) break;   // final byte
    if (c < 0x20 || c > 0x7E) return i;  // broken: drop what came so far
    ++i;
  }
  if (i >= kMaxSequence) return i;
  if (i >= bytes.size()) return complete ? bytes.size() : 0;
  const char final = bytes[i];
  const std::size_t length = i + 1;
  std::string_view body = bytes.substr(2, i - 2);

  // X10 mouse: ESC [ M b x y (three raw bytes follow).
  if (final == 'M' && body.empty()) {
    if (bytes.size() < 6) return complete ? bytes.size() : 0;
    Params p;
    p.count = 3;
    p.value = {static_cast<unsigned char>(bytes[3]) - 32, static_cast<unsigned char>(bytes[4]) - 32,
               static_cast<unsigned char>(bytes[5]) - 32, 0};
    // Button code 3 is "released" (which one is not said).
    const bool release = (p.value[0] & 3) == 3 && (p.value[0] & 32) == 0;
    sgr_mouse(p, release ? 'm' : 'M', event, has_event);
    return 6;
  }
  if (!body.empty() && body[0] == '<') {
    Params p;
    if ((final == 'M' || final == 'm') && parse_params(body.substr(1), p))
      sgr_mouse(p, final, event, has_event);
    return length;
  }
  // Primary device attributes: ESC [ ? a ; b ; ... c.
  if (final == 'c' && !body.empty() && body[0] == '?') {
    event = TerminalEvent{};
    event.kind = TerminalEvent::Kind::kReply;
    event.reply = TerminalEvent::Reply::kDeviceAttributes;
    int current = 0;
    bool any = false;
    for (const char ch : body.substr(1)) {
      if (ch >= '0' && ch <= '9') {
        if (current < 1000) current = current * 10 + (ch - '0');
        any = true;
      } else if (ch == ';') {
        if (any && current < 64) event.attributes |= std::uint64_t{1} << current;
        current = 0;
        any = false;
      } else {
        return length;  // not an answer of this form
      }
    }
    if (any && current < 64) event.attributes |= std::uint64_t{1} << current;
    has_event = true;
    return length;
  }
  Params p;
  if (!parse_params(body, p)) return length;  // private sequences we do not use
  // Sizes: ESC [ 4 ; height ; width t (pixels), 6 (a cell's pixels), 8 (cells).
  if (final == 't') {
    if (p.count != 3) return length;
    TerminalEvent::Reply reply = TerminalEvent::Reply::kNone;
    if (p.value[0] == 4) reply = TerminalEvent::Reply::kWindowPixels;
    if (p.value[0] == 6) reply = TerminalEvent::Reply::kCellPixels;
    if (p.value[0] == 8) reply = TerminalEvent::Reply::kTextCells;
    if (reply == TerminalEvent::Reply::kNone) return length;
    event = TerminalEvent{};
    event.kind = TerminalEvent::Kind::kReply;
    event.reply = reply;
    event.values = {p.value[1], p.value[2]};
    has_event = true;
    return length;
  }
  const unsigned modifier = p.count >= 2 ? modifier_of(p.value[1]) : keys::kNone;
  if (final == '~') {
    set_key(event, has_event, tilde_key(p.value[0], modifier));
  } else if (final == 'Z') {
    set_key(event, has_event, keys::kShiftTab);
  } else if (final >= 'P' && final <= 'S') {
    set_key(event, has_event, keys::function_key(final - 'P' + 1, modifier));
  } else if (KeyWord k = cursor_key(final); k != 0) {
    set_key(event, has_event, modified(k, modifier));
  }
  return length;
}

// ESC O x.
std::size_t parse_ss3(std::string_view bytes, bool complete, TerminalEvent& event,
                      bool& has_event) {
  has_event = false;
  if (bytes.size() < 3) {
    if (!complete) return 0;
    set_key(event, has_event, keys::alt('o'));  // Alt+O typed on its own
    return 2;
  }
  const char c = bytes[2];
  if (KeyWord k = cursor_key(c); k != 0) {
    set_key(event, has_event, k);
  } else if (c >= 'P' && c <= 'S') {
    set_key(event, has_event, keys::function_key(c - 'P' + 1));
  } else if (c == 'M') {
    set_key(event, has_event, keys::kEnter);
  } else if (c >= 'p' && c <= 'y') {
    set_key(event, has_event, keys::for_char(static_cast<std::uint8_t>('0' + c - 'p')));
  } else {
    static constexpr std::string_view kPad = "j*k+m-n.o/X=";
    for (std::size_t i = 0; i + 1 < kPad.size(); i += 2) {
      if (kPad[i] == c)
        set_key(event, has_event, keys::for_char(static_cast<std::uint8_t>(kPad[i + 1])));
    }
  }
  return 3;
}

// The kitty graphics answer, the body of ESC _ G ... ESC \: "i=ID[,...];MESSAGE".
void kitty_reply(std::string_view body, TerminalEvent& event, bool& has_event) {
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return;
  std::string_view keys = body.substr(0, semicolon);
  int id = 0;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view item = keys.substr(0, comma);
    if (item.size() > 2 && item.substr(0, 2) == "i=") {
      for (const char ch : item.substr(2)) {
        if (ch < '0' || ch > '9') return;
        if (id < 100000000) id = id * 10 + (ch - '0');
      }
    }
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  event = TerminalEvent{};
  event.kind = TerminalEvent::Kind::kReply;
  event.reply = TerminalEvent::Reply::kKittyGraphics;
  event.values = {id, body.substr(semicolon + 1) == "OK" ? 1 : 0};
  has_event = true;
}

// A string: ESC P (DCS), ESC _ (APC), ESC ] (OSC), ESC X (SOS), ESC ^ (PM), up
// to ST (ESC \), or BEL for OSC. `bytes` starts with the introducer.
std::size_t parse_string(std::string_view bytes, bool complete, TerminalEvent& event,
                         bool& has_event) {
  has_event = false;
  const char kind = bytes[1];
  for (std::size_t i = 2; i < bytes.size() && i < kMaxString; ++i) {
    if (bytes[i] == '\x07' && kind == ']') return i + 1;
    if (bytes[i] != kEscChar) continue;
    if (i + 1 >= bytes.size()) break;    // ESC at the end: the terminator may follow
    if (bytes[i + 1] != '\\') return i;  // a new sequence: this string was cut
    if (kind == '_' && bytes.size() > 2 && bytes[2] == 'G') {
      kitty_reply(bytes.substr(3, i - 3), event, has_event);
    }
    return i + 2;
  }
  if (bytes.size() >= kMaxString) return kMaxString;
  if (!complete) return 0;
  if (bytes.size() == 2) {  // only the introducer came: the Alt key it also is
    set_key(event, has_event, keys::alt(kind));
    return 2;
  }
  return bytes.size();  // a cut string, dropped
}

}  // namespace

std::size_t parse_terminal_input(std::string_view bytes, bool complete, TerminalEvent& event,
                                 bool& has_event) {
  has_event = false;
  if (bytes.empty()) return 0;
  const auto c = static_cast<unsigned char>(bytes[0]);
  if (c == static_cast<unsigned char>(kEscChar)) {
    if (bytes.size() == 1) {
      if (!complete) return 0;
      set_key(event, has_event, keys::kEsc);
      return 1;
    }
    const char next = bytes[1];
    if (next == '[') return parse_csi(bytes, complete, event, has_event);
    if (next == 'O') return parse_ss3(bytes, complete, event, has_event);
    if (next == 'P' || next == '_' || next == ']' || next == 'X' || next == '^') {
      return parse_string(bytes, complete, event, has_event);
    }
    if (KeyWord k = keys::alt(next); k != 0) {
      set_key(event, has_event, k);
      return 2;
    }
    set_key(event, has_event, keys::kEsc);  // Esc, then whatever follows on its own
    return 1;
  }
  switch (c) {
    case 0x00:
      set_key(event, has_event, 0x0300);  // Ctrl+@
      return 1;
    case 0x0A:
    case 0x0D:
      set_key(event, has_event, keys::kEnter);
      return 1;
    case 0x08:
    case 0x7F:
      set_key(event, has_event, keys::kBackspace);
      return 1;
    case 0x1C:
      set_key(event, has_event, 0x2B1C);
      return 1;
    case 0x1D:
      set_key(event, has_event, 0x1B1D);
      return 1;
    case 0x1E:
      set_key(event, has_event, 0x071E);
      return 1;
    case 0x1F:
      set_key(event, has_event, 0x0C1F);
      return 1;
    default:
      break;
  }
  if (c < 0x80) {
    set_key(event, has_event, keys::for_char(c));
    return 1;
  }
  char32_t cp = 0;
  const std::size_t len = cp437::decode_utf8(bytes, cp);
  if (len == 0) return complete ? bytes.size() : 0;
  const int byte = cp == 0xFFFD ? -1 : cp437::from_unicode(cp);
  if (byte > 0) set_key(event, has_event, keys::for_char(static_cast<std::uint8_t>(byte)));
  return len;
}

void TerminalInput::take(bool complete, std::vector<TerminalEvent>& out) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    TerminalEvent event;
    bool has_event = false;
    const std::size_t used =
        parse_terminal_input(std::string_view(buffer_).substr(pos), complete, event, has_event);
    if (used == 0) break;
    if (has_event) out.push_back(event);
    pos += used;
  }
  buffer_.erase(0, pos);
}

std::vector<TerminalEvent> parse_all_terminal_input(std::string_view bytes) {
  TerminalInput input;
  input.feed(bytes);
  std::vector<TerminalEvent> out;
  input.take(true, out);
  return out;
}

}  // namespace host
