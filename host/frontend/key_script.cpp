#include "host/frontend/key_script.h"

#include <cctype>
#include <charconv>

#include "host/frontend/cp437.h"
#include "host/frontend/keymap.h"

namespace host {
namespace {

std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// Splits "Click 10 5" into words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool parse_int(std::string_view s, int& value, int base = 10) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc{} && ptr == s.data() + s.size();
}

// "100ms", "2s", "250" (milliseconds), "1.5s" is not accepted.
bool parse_duration(std::string_view s, Micros& us) {
  std::uint64_t scale = 1000;
  if (s.ends_with("ms")) {
    s.remove_suffix(2);
  } else if (s.ends_with("us")) {
    s.remove_suffix(2);
    scale = 1;
  } else if (s.ends_with("s")) {
    s.remove_suffix(1);
    scale = 1000000;
  }
  std::uint64_t n = 0;
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return false;
  if (n > (std::uint64_t{1} << 40) / scale) return false;  // about 12 days: plenty
  us = n * scale;
  return true;
}

// One <...> item. Returns false with `error` set when it is not understood.
bool parse_item(std::string_view item, std::vector<ScriptStep>& out, std::string& error) {
  const std::vector<std::string_view> w = words(item);
  if (w.empty()) {
    error = "empty <>";
    return false;
  }
  const std::string verb = lower(w[0]);
  ScriptStep step;
  if (verb == "wait") {
    if (w.size() != 2 || !parse_duration(w[1], step.pause)) {
      error = "<Wait> takes one duration such as 100ms or 2s";
      return false;
    }
    step.kind = ScriptStep::Kind::kPause;
    out.push_back(step);
    return true;
  }
  struct MouseVerb {
    const char* name;
    int press_buttons;    // buttons of the first step (-1 keeps)
    int release_buttons;  // -2: no second step
  };
  static constexpr MouseVerb kMouseVerbs[] = {
      {"click", 1, 0},   {"rclick", 2, 0},   {"press", 1, -2},
      {"rpress", 2, -2}, {"release", 0, -2}, {"move", -1, -2},
  };
  for (const MouseVerb& m : kMouseVerbs) {
    if (verb != m.name) continue;
    int column = 0;
    int row = 0;
    if (w.size() != 3 || !parse_int(w[1], column) || !parse_int(w[2], row) || column < 0 ||
        column > 79 || row < 0 || row > 49) {
      error = "<" + std::string(w[0]) + "> takes a column (0-79) and a row (0-49)";
      return false;
    }
    step.kind = ScriptStep::Kind::kMouse;
    step.column = column;
    step.row = row;
    step.buttons = m.press_buttons;
    out.push_back(step);
    if (m.release_buttons != -2) {
      step.buttons = m.release_buttons;
      out.push_back(step);
    }
    return true;
  }
  if (verb == "key") {
    int word = 0;
    if (w.size() != 2 || !parse_int(w[1], word, 16) || word <= 0 || word > 0xFFFF) {
      error = "<Key> takes a BIOS key word in hex, such as 1C0D";
      return false;
    }
    step.key = static_cast<keyboard::KeyWord>(word);
    out.push_back(step);
    return true;
  }
  if (w.size() == 1 && (verb == "disk" || verb == "f12")) {
    step.kind = ScriptStep::Kind::kDiskChange;
    out.push_back(step);
    return true;
  }
  if (w.size() == 1) {
    step.key = keys::by_name(w[0]);
    if (step.key != 0) {
      out.push_back(step);
      return true;
    }
  }
  error = "unknown key <" + std::string(item) + ">";
  return false;
}

}  // namespace

bool parse_key_script(std::string_view script, std::vector<ScriptStep>& steps, std::string& error) {
  std::vector<ScriptStep> out;
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '<') {
      if (i + 1 < script.size() && script[i + 1] == '<') {
        out.push_back({ScriptStep::Kind::kKey, keys::for_char('<')});
        i += 2;
        continue;
      }
      const std::size_t close = script.find('>', i);
      if (close == std::string_view::npos) {
        error = "unclosed '<' at offset " + std::to_string(i);
        return false;
      }
      std::string item_error;
      if (!parse_item(script.substr(i + 1, close - i - 1), out, item_error)) {
        error = item_error + " at offset " + std::to_string(i);
        return false;
      }
      i = close + 1;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = cp437::decode_utf8(script.substr(i), cp);
    if (len == 0) {
      error = "incomplete UTF-8 at offset " + std::to_string(i);
      return false;
    }
    const int byte = cp437::from_unicode(cp);
    if (byte <= 0 || cp == 0xFFFD) {
      error = "character not in code page 437 at offset " + std::to_string(i);
      return false;
    }
    out.push_back({ScriptStep::Kind::kKey, keys::for_char(static_cast<std::uint8_t>(byte))});
    i += len;
  }
  steps.insert(steps.end(), out.begin(), out.end());
  return true;
}

}  // namespace host
