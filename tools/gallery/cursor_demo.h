// The gallery's "cursor" word: a patterned mode 13h screen with the library's
// own mouse cursor following the mouse, until Esc (or the window closes).
#pragma once

#include <cstdint>

namespace gallery {

// The pattern's colour at pixel (x, y): every 4x4 block differs from its
// neighbours, so a cursor that leaves a trace shows it.
std::uint8_t cursor_pattern(int x, int y);

// Mode 13h, the pattern, the mouse set up for the library's cursor, shown.
void cursor_demo_start();
// One round: the screen presented, input taken (mouse moves reach the cursor
// at once). False once Esc went down or the window was closed.
bool cursor_demo_step();
// Hides the cursor and goes back to the text mode.
void cursor_demo_stop();

}  // namespace gallery
