// What a text front end shows: the page of display memory the video mode
// selects, the hardware cursor as the CRT controller places it, and the
// mouse driver's text cursor. Shared by the terminal and headless front ends.
#pragma once

#include <cstdint>

namespace host::text_screen {

inline constexpr int kColumns = 80;

struct Page {
  const std::uint8_t* cells = nullptr;  // character, attribute, ... row-major, 80 cells a row
  int rows = 0;                         // 0 in graphics modes: nothing to show as text
};

// The visible text page: segment B000h in mode 7, B800h in the colour text modes.
Page current();

enum class CursorKind { kHidden, kUnderline, kBlock };

struct Cursor {
  CursorKind kind = CursorKind::kHidden;
  int x = 0;
  int y = 0;
};

// The hardware cursor: hidden when the start line has bit 5 set, when start lies
// below end, or when the position lies outside the page. The controller takes
// the position as a cell offset, so column 80 of a row shows at column 0 of the
// next. A shape of three or more scan lines shows as a block.
Cursor cursor();

// The mouse driver's text cursor (cell), when it is visible in a text mode.
bool mouse_cell(int& x, int& y);

}  // namespace host::text_screen
