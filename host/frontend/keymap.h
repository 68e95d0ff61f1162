// The PC keyboard as the BIOS reports it: key words for characters and named
// keys (US layout), and the make/break scan-code bytes a key press sends to
// the keyboard interrupt. Pure functions, shared by every front end.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/keyboard.h"

namespace host::keys {

using keyboard::KeyWord;

// Named key words (compatible-service form: character 0 for keys without one).
inline constexpr KeyWord kEsc = 0x011B;
inline constexpr KeyWord kBackspace = 0x0E08;
inline constexpr KeyWord kTab = 0x0F09;
inline constexpr KeyWord kShiftTab = 0x0F00;
inline constexpr KeyWord kEnter = 0x1C0D;
inline constexpr KeyWord kSpace = 0x3920;
inline constexpr KeyWord kHome = 0x4700;
inline constexpr KeyWord kUp = 0x4800;
inline constexpr KeyWord kPgUp = 0x4900;
inline constexpr KeyWord kLeft = 0x4B00;
inline constexpr KeyWord kRight = 0x4D00;
inline constexpr KeyWord kEnd = 0x4F00;
inline constexpr KeyWord kDown = 0x5000;
inline constexpr KeyWord kPgDn = 0x5100;
inline constexpr KeyWord kIns = 0x5200;
inline constexpr KeyWord kDel = 0x5300;
inline constexpr KeyWord kF11 = 0x8500;
inline constexpr KeyWord kF12 = 0x8600;

enum Modifier : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

// The key word a character byte (code page 437) types on a US keyboard; for
// bytes no key produces (above 7Fh), the character with scan code 0, as the
// BIOS gives for Alt + keypad digits. 0 for NUL.
KeyWord for_char(std::uint8_t ch);
// Alt + a letter or digit (or - =): 0 for other characters.
KeyWord alt(char ch);
// Ctrl + a letter: the control character with the letter's scan code; 0 otherwise.
KeyWord ctrl(char ch);
// F1-F12 with modifiers (one of kNone, kShift, kCtrl, kAlt); 0 for n outside 1-12.
KeyWord function_key(int n, unsigned modifier = kNone);
// Cursor-block keys with modifiers: the BIOS's own Ctrl forms (Ctrl+Left 7300h
// ...) and Alt forms (Alt+Left 9B00h ...); Shift gives the plain word. `base` is
// one of kHome ... kDel.
KeyWord with_modifier(KeyWord base, unsigned modifier);

// A key by name as scripts write it: "Enter", "Esc", "Tab", "S-Tab", "Bksp",
// "Up", "F1", "Alt-x", "Ctrl-x", "Space" ... (case does not matter). 0 if unknown.
KeyWord by_name(std::string_view name);

// The scan bytes one press (make) and one release (break) of the key send to
// interrupt 9, modifier keys included; an empty list for keys without a scan code.
std::vector<std::uint8_t> make_codes(KeyWord key);
std::vector<std::uint8_t> break_codes(KeyWord key);

}  // namespace host::keys
