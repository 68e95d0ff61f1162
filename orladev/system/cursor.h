// The hardware text cursor: position, shape (underline or block for
// overtype/insert), and whether text output leaves the cursor behind it.
#pragma once

#include <cstdint>

// Last visible shape set by cursor_set_mode: 2 underline, 3 block, 0 none yet.
extern std::int16_t cursor_mode;
// Non-zero: screen_put and screen_show_line move the cursor behind their text.
extern std::int16_t cursor_follow;

void cursor_set_size(int start, int end);
void cursor_set_pos(int x, int y);
void cursor_get_pos(int* x, int* y);
// 0 hidden, 1 the last visible shape again, 2 underline, 3 block.
void cursor_set_mode(int mode);
void cursor_toggle_insert();
void cursor_set_follow(int flag);
