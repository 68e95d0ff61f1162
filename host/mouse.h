// The mouse driver (interrupt 33h) in virtual coordinates: 640 across; in text
// modes 8 virtual pixels per cell (200 down at 25 rows, 400 at 50).
#pragma once

#include <cstdint>

namespace host::mouse {

// Is a mouse driver loaded at all (the front end decides; HOSTDOS_MOUSE=0 removes it)?
bool driver_present();
void set_driver_present(bool present);

// Function 00h: reset. Returns the number of buttons, 0 when no driver; hides the
// cursor (counter -1), removes the event handler, centres the cursor, full ranges.
int reset();
// Functions 01h/02h: the driver's own show/hide counter (0 = visible).
void show_cursor();
void hide_cursor();
int cursor_counter();
// Does the driver draw its text cursor now (driver present, counter 0)?
bool cursor_visible();
// Function 03h: buttons (bit 0 left, 1 right, 2 middle) and position.
int status(int& x, int& y);
// Function 04h: set the position (clipped to the ranges).
void set_position(int x, int y);
// Functions 07h/08h: ranges.
void set_horizontal_range(int min, int max);
void set_vertical_range(int min, int max);
// Function 0Fh: mickeys per 8 pixels (kept; a pointer device reports positions, not motion).
void set_mickey_ratio(int horizontal, int vertical);
void mickey_ratio(int& horizontal, int& vertical);
// Function 0Ch/14h: event handler called on events in `mask` (bit 0: moved) with the
// new state. Runs in the main flow, from inside host polling.
using EventHandler = void (*)(int events, int buttons, int x, int y);
EventHandler swap_event_handler(int mask, EventHandler handler, int& old_mask);

// Front-end side: where the pointer is (virtual units) and which buttons are down.
void feed(int x, int y, int buttons);
// Front-end side: the pointer position and the buttons down, without
// counting (or answering) a status read.
void position(int& x, int& y);
int held_buttons();
// How many times function 03h has been asked so far (a scripted front end waits
// for the program to see one mouse change before making the next).
std::uint64_t status_reads();

void reset_all();  // tests: driver present, reset state

}  // namespace host::mouse
