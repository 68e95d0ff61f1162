#include "orladev/system/cursor.h"

#include "host/bios.h"

std::int16_t cursor_mode = 0;
std::int16_t cursor_follow = 0;

void cursor_set_size(int start, int end) {
  host::bios::set_cursor_shape(start, end);
}

void cursor_set_pos(int x, int y) {
  host::bios::set_cursor_position(x, y);
}

void cursor_get_pos(int* x, int* y) {
  host::bios::cursor_position(*x, *y);
}

void cursor_set_mode(int mode) {
  if (mode == 1) mode = cursor_mode;
  switch (mode) {
    case 0:
      cursor_set_size(0x20, 0x20);
      break;
    case 2:
      cursor_set_size(6, 7);
      cursor_mode = 2;
      break;
    case 3:
      cursor_set_size(0, 7);
      cursor_mode = 3;
      break;
    default:
      break;
  }
}

void cursor_toggle_insert() {
  cursor_set_mode(cursor_mode == 3 ? 2 : 3);
}

void cursor_set_follow(int flag) {
  cursor_follow = static_cast<std::int16_t>(flag);
}
