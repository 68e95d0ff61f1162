// The mouse cursor of the 320x200 256-colour mode, drawn by the library: a
// 16x16 colour image (byte FFh transparent) with a hot spot, saved-under and
// redrawn from the driver's movement handler, clipped at the screen edges,
// and able to work with a program that composes its frames in a work buffer.
//
// MOUSE_INIT selects it for mode 13h; mouse_show and mouse_hide draw and
// erase it as MOUSE_SHOWING reaches and leaves 0.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint8_t MOUSE_TRANSPARENT = 0xFF;
// MOUSE_SHOWING while MOUSE_THAW runs: a movement then neither stores nor draws.
inline constexpr std::int8_t MOUSE_THAW_MARK = -128;

struct MouseCursorImage {
  std::int16_t width;
  std::int16_t height;
  std::uint8_t* image;  // width x height bytes, row-major
};

// The image in use (16x16); MOUSE_INIT points it at the built-in arrow.
extern MouseCursorImage MOUSE_CURSOR_BUFFER;
// The built-in arrow: transparent around black (00h), light grey (07h) and
// white (0Fh). MOUSE_HARD_CURSOR_MODE changes it in place.
extern std::array<std::uint8_t, 256> MOUSE_ARROW;

// MOUSE_INIT's part: the built-in arrow in use, nothing frozen, pending or drawn.
void MOUSE_CURSOR_SELECT();
void MOUSE_SET_HOTSPOT(int x, int y);

// The driver's movement handler (MOUSE_FORCE takes the same path); raw_x
// counts 640 across, raw_y 200 down. A call made while one runs is dropped.
void MOUSE_CURSOR(int raw_x, int raw_y);
// Draws the cursor at MOUSE_X_TEMP, MOUSE_Y_TEMP (saving what lies under it),
// and takes it away again.
void MOUSE_DRAW();
void MOUSE_WIPE();

// Between freeze and thaw movements are only noted; the thaw draws the last.
void MOUSE_FREEZE();
void MOUSE_THAW();
// Bracket a change of MOUSE_CURSOR_BUFFER's image while the cursor shows.
void MOUSE_CHANGE_CURSOR_BEGIN();
void MOUSE_CHANGE_CURSOR_END();

// Work buffer and view port: work-buffer pixel (vx + X - x1, vy + Y - y1) is
// shown at screen pixel (X, Y) for X in x1..x2, Y in y1..y2.
void MOUSE_SET_WORK_BUFFER(std::uint8_t* buffer, int row_length);
void MOUSE_SET_VIEW_PORT_LOC(int x1, int y1, int x2, int y2);
void MOUSE_SET_VIEW_PORT(int vx, int vy);
// After a frame is drawn into the work buffer and before it goes to the
// screen: paints the cursor into the work buffer (its background becomes the
// new frame). -1 when it did, 0 when the cursor is hidden or outside.
int MOUSE_REFRESH_VIEW_PORT();
// After that frame reached the screen: takes the cursor out of the work buffer.
void MOUSE_REFRESH_DONE();

// Moves the arrow's grey tones to reserved palette entries (mode 1: 2 and 3,
// mode 2: 253 and 254) in the image and in the 768-byte palette.
void MOUSE_HARD_CURSOR_MODE(int mode, std::uint8_t* palette);

// The movement handler's own stack (kept for programs that ask for it).
std::uint8_t* MOUSE_GET_STACK();
