// The console-output trap: every character a child program writes to the
// console (int 29h) is gathered into a line here. A carriage return ends the
// line; the trap routines whose keywords begin it are called, then the line
// is echoed into the trap window (when there is one), which scrolls up as it
// fills.
#pragma once

#include <initializer_list>

#include "orladev/window/window.h"

// Called for a line that begins with its keyword; reads the line through
// window_incoming_string and may clear window_display_string to keep the line
// out of the trap window.
using TrapRoutine = void (*)();
// Sees every printable character and the carriage return before they are
// gathered; returns the character to take instead, 0 to drop it.
using AnyCharRoutine = int (*)(int c);

struct TrapEntry {
  const char* keyword;
  TrapRoutine routine;
};

inline constexpr int WINDOW_MAX_TRAPS = 8;
inline constexpr int WINDOW_TRAP_KEYWORD_SIZE = 80;  // 79 characters and the terminator
inline constexpr int WINDOW_INCOMING_SIZE = 256;     // 255 characters and the terminator

// Window the lines are echoed into; null: no echo.
extern WindowBox* trap_window;
extern int trap_window_color;
// Interior width of the trap window: the longest line echoed.
extern int trap_window_width;
extern char window_incoming_buffer[WINDOW_INCOMING_SIZE];
// The line being gathered (always window_incoming_buffer).
extern char* window_incoming_string;
// Where the next character goes.
extern char* window_next_char;
extern AnyCharRoutine window_any_char_routine;
extern int window_num_trap_routines;  // 0..8
extern char window_trap_string[WINDOW_MAX_TRAPS][WINDOW_TRAP_KEYWORD_SIZE];
extern TrapRoutine window_trap_routine[WINDOW_MAX_TRAPS];
// Set before the trap routines of a line run; still set afterwards: echo it.
extern int window_display_string;
// -1 while our console-output hook is installed.
extern int window_server_installed;

// Installs the trap: echo into `window` (may be null) from its first interior
// cell, pass characters through `any_routine` (may be null), and call the
// routines of the first eight entries. A second call before the restore
// replaces the settings and keeps the hook saved by the first.
void window_trap_output(WindowBox* window, AnyCharRoutine any_routine,
                        std::initializer_list<TrapEntry> traps);
// Puts back the console-output hook that was in force before the trap.
void window_restore_output();
// Takes one console character.
void window_server(int c);
