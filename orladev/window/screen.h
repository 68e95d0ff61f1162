// The text screen: 80 columns by 25 (or 50) rows of character/attribute
// cells, written straight into the adapter's text memory. Every address
// uses the fixed row stride of 80 cells (160 bytes), whatever screen_max_x
// holds.
#pragma once

#include <cstdint>

#include "orladev/window/window.h"

// Start of the visible text page (segment B800h for modes 0-3, B000h otherwise).
extern std::uint8_t* screen;
extern int screen_video_mode;
extern int screen_max_x;
extern int screen_max_y;
extern int screen_center_x;
extern int screen_center_y;
extern WindowBox screen_active;
// Column at which screen_out stops writing.
extern int* screen_bound_x;
extern int screen_normal_color;
extern int screen_hilite_color;
extern int screen_line_width;
extern int screen_save_mode;
extern int screen_save_size;

// Bytes between one row and the next: always 80 cells.
inline constexpr int SCREEN_ROW_BYTES = 160;

void screen_init(int mode);
void screen_dominant_mode(int mode);
void screen_set_size(int lines);
void screen_init_text(int mode);
void screen_shutdown_text(int restore);
void screen_save();
void screen_restore();
int screen_out(int normal, int hilite, int x, int y, const char* text);
int screen_put(int normal, int hilite, int x, int y, const char* text);
int screen_show(const char* text, int x, int y);
int screen_show_line(int x, int y, const char* text);
void screen_clear(int color);
void screen_wipe_line(int x, int y, int count, int character, int attribute);
void screen_set_colors(int normal, int hilite);
void screen_set_line_width(int width);

// The cell at (x, y), or null when it lies outside the visible page. Every
// write of the library goes through here, so nothing lands outside the cell
// memory whatever coordinates a caller passes.
std::uint8_t* screen_cell(int x, int y);
