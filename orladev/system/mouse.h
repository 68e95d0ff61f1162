// The mouse: the driver layer (presence, show/hide nesting, status in library
// units, ranges, two displays) and the per-cycle stroke model that paces every
// input loop of the library.
//
// Library units: text cells in text modes (the driver's virtual coordinates
// shifted right by 3 both ways), 320x200 pixels in modes 13h and 4.
#pragma once

#include <cstdint>

// ---- driver layer -------------------------------------------------------

// -1 when a driver answered MOUSE_INIT with enable, else 0.
extern std::int16_t mouse_driver;
// Cursor nesting: 0 = visible, -n = hidden n levels deep.
extern std::int8_t MOUSE_SHOWING;
// Video mode the mouse was set up for.
extern std::int16_t MOUSE_VIDEO_MODE;
// -1 when the library draws the cursor itself (mode 13h), else 0.
extern std::int16_t MOUSE_KNOWN_MODE;
// Last known position in library units.
extern std::int16_t MOUSE_X_TEMP;
extern std::int16_t MOUSE_Y_TEMP;
// Button mask ORed into every status that mouse_get_status returns.
extern std::int16_t MOUSE_FORCE_BUTTON;
// Right shifts from the driver's virtual units to library units.
extern std::uint8_t MOUSE_X_SHIFT;
extern std::uint8_t MOUSE_Y_SHIFT;

// Looks for a driver and sets the mouse up for `mode`; with enable 0 the
// driver is only reset and the library works without a mouse. Returns
// mouse_driver.
int MOUSE_INIT(int enable, int mode);
void mouse_show();
void mouse_hide();
// Buttons (bit 0 left, bit 1 right, bit 2 middle) ORed with MOUSE_FORCE_BUTTON;
// the position in library units through x and y.
int mouse_get_status(std::int16_t* x, std::int16_t* y);
// Moves the cursor; x and y are pixels of a 320x200 screen (cell (c, r) is
// x = 4c, y = 8r in text modes).
void MOUSE_FORCE(int x, int y);
// Ranges in the driver's virtual units.
void MOUSE_HORIZ_BOUND(int min, int max);
void MOUSE_VERT_BOUND(int min, int max);
int MOUSE_GET_VIDEO_MODE();
// Returns at the next BIOS clock tick (sleeps; never spins).
void MOUSE_TIMING();

// ---- two displays ---------------------------------------------------------

// Re-targets the driver at the display of `mode` (BIOS mode byte and
// equipment bits) and sets the mouse up again for it.
void MOUSE_SCREEN_SWAP(int mode);
// One mouse across two displays: `side` non-zero puts B to the right of A;
// `freedom` non-zero lets the cursor cross by default.
void MOUSE_BEGIN_DOUBLE(int mode_a, int mode_b, int side, int freedom);
void MOUSE_END_DOUBLE();
void MOUSE_DOUBLE_FREEDOM(int freedom);
// Performs a crossing that the movement handler noted (main flow).
void MOUSE_CHECK_DOUBLE();
// The driver's movement handler while two displays are active.
void MOUSE_DOUBLE_CURSOR(int x, int y);

// ---- cycle layer ----------------------------------------------------------

extern std::int16_t mouse_status;              // this cycle's buttons
extern std::int16_t mouse_x, mouse_y;          // this cycle's position
extern std::int16_t mouse_old_x, mouse_old_y;  // previous cycle's (-1 at first)
extern std::int16_t mouse_stroke_going;        // buttons kept for the next cycle
extern std::int16_t mouse_start_stroke;        // 1: buttons went down this cycle
extern std::int16_t mouse_latched;             // -1 from a stroke's start to its release
extern std::int16_t mouse_stop_stroke;         // 1: first cycle without buttons after a stroke
extern std::int16_t mouse_any_stroke;          // 1: a button is down or a stroke stops
extern std::int16_t mouse_changed;             // 1: moved, stroke started or stopped
extern std::int16_t mouse_button;              // at a stroke's start: 0 left, 1 other
extern std::uint32_t mouse_clock;              // timer_read() at the cycle's start

// 1 when mouse_x, mouse_y lie in the rectangle (inclusive), else 0.
int mouse_in_box(int x1, int y1, int x2, int y2);
// Once before an input loop.
void mouse_init_cycle();
// At the top of every cycle.
void mouse_begin_cycle(int check_double);
// At the bottom of every cycle: with wait, sleeps until the timer has moved
// on from mouse_clock (at most one cycle per tick).
void mouse_end_cycle(int allow_crossing, int wait);
