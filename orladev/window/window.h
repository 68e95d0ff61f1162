// Framed windows with save-under, shadows and titles on the text screen.
// A window is plain data owned by its caller; its colour is the attribute of
// the cell at its upper-left corner.
#pragma once

#include <cstdint>

struct WindowBox {
  std::int16_t ul_x;      // frame's left column
  std::int16_t ul_y;      // frame's top row
  std::int16_t lr_x;      // frame's right column (inclusive)
  std::int16_t lr_y;      // frame's bottom row (inclusive)
  std::uint8_t* storage;  // save-under block from mem_get, or null
};

// Frame style drawn by window_define (1 single, 2 double, 3 solid block).
extern int window_box_mode;
// Style of the frame most recently drawn by window_draw_box.
extern int window_line_type;

void window_set(WindowBox* box, int ul_x, int ul_y, int lr_x, int lr_y);
void window_define(WindowBox* box, int ul_x, int ul_y, int lr_x, int lr_y, int color, int shadow,
                   int save);
std::uint8_t* window_create(WindowBox* box);
void window_destroy(WindowBox* box);
[[noreturn]] void window_abort(const char* message);
void window_wipe(WindowBox* box);
void window_color(WindowBox* box, int color);
void window_shadow(WindowBox* box);
void window_draw_box(WindowBox* box, int style);
void window_title(WindowBox* box, const char* title, int color, int line_color);
int window_show(WindowBox* box, int x, int y, const char* text);
int window_center(WindowBox* box, int y, int color, const char* text);
void window_repeat(WindowBox* box, int character, int x1, int x2, int y);
void window_wipe_line(WindowBox* box, int y);
void window_clear(WindowBox* box);
void window_line_across(WindowBox* box, int row);
int window_normal_color(WindowBox* box);
int window_line_width(WindowBox* box);
void window_text_setup(WindowBox* box, int follow);

// Size in bytes of the save-under block of a box: its rectangle plus the two
// shadow columns and the shadow row where they fit on the screen.
long window_save_size(const WindowBox* box);
