// Text from outside (a file name, an argument, a setting's value, a line of
// a file) as the kit's programs print it: control bytes (below 20h, and 7Fh)
// appear as \xNN, so no such text can move the cursor, clear the screen or
// end a console line early. Other bytes pass unchanged. Header-only, so
// every program and tool can use it without linking the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// `text` with its control bytes shown as \xNN; when it is longer than `most`
// bytes, its first `most` bytes and "...".
inline std::string printable(std::string_view text, std::size_t most = std::string_view::npos) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

}  // namespace host
