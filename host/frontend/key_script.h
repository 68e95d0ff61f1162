// Key scripts: the small language a headless run is driven with
// (HOSTDOS_KEYS). Plain text types its characters (UTF-8, code page 437);
// <Name> types a named key; line breaks are ignored.
//
//   <Enter> <Esc> <Tab> <S-Tab> <Bksp> <Space> <Up> <Down> <Left> <Right>
//   <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10> <F11>
//   <Alt-x> <Ctrl-x> <Shift-F1> <Ctrl-Left> ...  modified keys
//   <Lt> or <<                                   a literal '<'
//   <Key 1E61>                                   a raw BIOS key word (hex)
//   <F12> or <Disk>                              the "next disk" key
//   <Click C R> <RClick C R>                     click at column C, row R
//   <Press C R> <RPress C R> <Release C R> <Move C R>
//   <Wait 100ms> <Wait 2s> <Wait 250>            a pause (milliseconds when no unit)
//
// Names are matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/keyboard.h"

namespace host {

struct ScriptStep {
  enum class Kind { kKey, kMouse, kDiskChange, kPause };
  Kind kind = Kind::kKey;
  keyboard::KeyWord key = 0;  // kKey
  int column = 0;             // kMouse: text cell
  int row = 0;
  int buttons = 0;   // kMouse: -1 keeps the buttons held now (a move)
  Micros pause = 0;  // kPause

  friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// Parses a whole script. On an error returns false, leaves `steps` unchanged
// and says what went wrong and at which byte offset.
bool parse_key_script(std::string_view script, std::vector<ScriptStep>& steps, std::string& error);

}  // namespace host
