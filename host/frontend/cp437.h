// Code page 437, the PC's character set, and Unicode: the glyph every byte
// shows on screen (control bytes included: 01h is a smiling face), the way
// back for typed text, and a plain-ASCII stand-in for terminals that cannot
// show the glyphs. Pure tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::cp437 {

// The Unicode code point shown for a byte (00h shows as a blank).
char32_t to_unicode(std::uint8_t byte);
// The same as UTF-8 (1 to 3 bytes).
std::string to_utf8(std::uint8_t byte);
// Appends the UTF-8 form of `byte` to `out`.
void append_utf8(std::string& out, std::uint8_t byte);
// The byte that shows `cp`, or -1 when code page 437 has none. Printable ASCII
// maps to itself; U+0000 to 0.
int from_unicode(char32_t cp);
// A printable ASCII character standing in for `byte`: box drawing becomes + - |,
// shades and blocks #, accented letters their base letter, others '?'.
char to_ascii(std::uint8_t byte);

// Decodes one UTF-8 sequence at the start of `text`. Returns the number of bytes
// it takes (0 when `text` is empty or the sequence is incomplete) and stores the
// code point; a malformed byte counts as one byte decoding to U+FFFD.
std::size_t decode_utf8(std::string_view text, char32_t& cp);

}  // namespace host::cp437
