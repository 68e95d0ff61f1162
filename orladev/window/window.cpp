#include "orladev/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/bios.h"
#include "host/frontend.h"
#include "orladev/system/clamp.h"
#include "orladev/system/cursor.h"
#include "orladev/system/memory.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"

int window_box_mode = 1;
int window_line_type = 0;

namespace {

constexpr int kCellBytes = 2;
constexpr int kScreenColumns = SCREEN_ROW_BYTES / kCellBytes;

struct FrameChars {
  std::uint8_t ul, ur, ll, lr, horizontal, vertical;
};

constexpr FrameChars kFrames[] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // 1: single line
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // 2: double line
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // 3: solid block
};

void put_char(int x, int y, int character) {
  if (std::uint8_t* cell = screen_cell(x, y)) cell[0] = static_cast<std::uint8_t>(character);
}

// Sets the character (byte 0) or attribute (byte 1) of every cell of the
// rectangle that lies on the screen.
void fill_rect_byte(int x1, int y1, int x2, int y2, int byte, int value) {
  if (y1 > y2 || x1 > x2) return;
  const int rows = screen_max_y;
  y1 = clamp_to(y1, 0, rows);
  y2 = clamp_to(y2, -1, rows - 1);
  x1 = clamp_to(x1, 0, kScreenColumns);
  x2 = clamp_to(x2, -1, kScreenColumns - 1);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (std::uint8_t* cell = screen_cell(x, y)) cell[byte] = static_cast<std::uint8_t>(value);
    }
  }
}

// Last column and row that the save-under and shadow of a box reach.
int save_right(const WindowBox* box) {
  return box->lr_x < screen_max_x - 2 ? box->lr_x + 2 : box->lr_x;
}
int save_bottom(const WindowBox* box) {
  return box->lr_y < screen_max_y - 1 ? box->lr_y + 1 : box->lr_y;
}

// Copies the rectangle (x1, y1)-(x2, y2) between the screen and a block that
// holds it row by row. Cells off the screen keep their place in the block but
// are neither read nor written on the screen.
void copy_rect(std::uint8_t* block, int x1, int y1, int x2, int y2, bool to_block) {
  const int width = x2 - x1 + 1;
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = block + static_cast<long>(y - y1) * width * kCellBytes;
    const int first = x1 < 0 ? 0 : x1;
    const int last = x2 >= kScreenColumns ? kScreenColumns - 1 : x2;
    if (first > last) continue;
    std::uint8_t* cell = screen_cell(first, y);
    if (cell == nullptr) continue;
    std::uint8_t* part = row + (first - x1) * kCellBytes;
    const auto bytes = static_cast<std::size_t>(last - first + 1) * kCellBytes;
    if (to_block) {
      std::memcpy(part, cell, bytes);
    } else {
      std::memcpy(cell, part, bytes);
    }
  }
}

int shadow_attribute() {
  return screen == host::bios::segment_memory(host::bios::kMonoTextSegment) ? 0x00 : 0x08;
}

int horizontal_char(int style) {
  switch (style) {
    case 2:
      return 0xCD;
    case 3:
      return 0xDB;
    default:
      return 0xC4;
  }
}

int floor_div2(int v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

}  // namespace

long window_save_size(const WindowBox* box) {
  const long columns = save_right(box) - box->ul_x + 1;
  const long rows = save_bottom(box) - box->ul_y + 1;
  return columns * rows * kCellBytes;
}

void window_set(WindowBox* box, int ul_x, int ul_y, int lr_x, int lr_y) {
  box->ul_x = static_cast<std::int16_t>(ul_x);
  box->ul_y = static_cast<std::int16_t>(ul_y);
  box->lr_x = static_cast<std::int16_t>(lr_x);
  box->lr_y = static_cast<std::int16_t>(lr_y);
}

void window_define(WindowBox* box, int ul_x, int ul_y, int lr_x, int lr_y, int color, int shadow,
                   int save) {
  window_set(box, ul_x, ul_y, lr_x, lr_y);
  if (save != 0) window_create(box);
  window_wipe(box);
  window_color(box, color);
  if (shadow != 0) window_shadow(box);
  window_draw_box(box, window_box_mode);
}

std::uint8_t* window_create(WindowBox* box) {
  const long size = window_save_size(box);
  std::uint8_t* block = mem_get(size);
  if (block == nullptr) window_abort("Severe Window Memory Failure!");
  box->storage = block;
  mouse_hide();
  copy_rect(block, box->ul_x, box->ul_y, save_right(box), save_bottom(box), true);
  mouse_show();
  return block;
}

void window_destroy(WindowBox* box) {
  if (box->storage == nullptr) return;
  const int xe = save_right(box);
  int ye = save_bottom(box);
  // A screen that grew since the window was made would ask for a shadow row
  // the block does not hold: only what the block holds comes back.
  const long row_bytes = static_cast<long>(xe - box->ul_x + 1) * kCellBytes;
  const long held = mem_block_size(box->storage);
  if (held >= 0 && row_bytes > 0 && (ye - box->ul_y + 1) * row_bytes > held) {
    ye = box->ul_y + static_cast<int>(held / row_bytes) - 1;
  }
  mouse_hide();
  copy_rect(box->storage, box->ul_x, box->ul_y, xe, ye, false);
  mouse_show();
  mem_free(box->storage);
  box->storage = nullptr;
}

void window_abort(const char* message) {
  WindowBox box;
  window_set(&box, 23, 10, 57, 14);
  box.storage = nullptr;
  window_wipe(&box);
  window_color(&box, 0x70);
  window_draw_box(&box, 1);
  window_shadow(&box);
  screen_put(0x70, 0x70, 25, 12, message);
  mouse_hide();
  MOUSE_INIT(0, 0);
  // The box is the last thing shown; a terminal front end then gives the
  // terminal back, so the message is repeated where the user will see it.
  host::give_back_display();
  std::fprintf(stderr, "%s\n", message);
  std::exit(3);
}

void window_wipe(WindowBox* box) {
  fill_rect_byte(box->ul_x, box->ul_y, box->lr_x, box->lr_y, 0, ' ');
}

void window_color(WindowBox* box, int color) {
  fill_rect_byte(box->ul_x, box->ul_y, box->lr_x, box->lr_y, 1, color);
}

void window_shadow(WindowBox* box) {
  const int xe = save_right(box);
  const int ye = save_bottom(box);
  const int attribute = shadow_attribute();
  fill_rect_byte(box->lr_x + 1, box->ul_y + 1, xe, ye, 1, attribute);
  if (ye > box->lr_y) fill_rect_byte(box->ul_x + 2, box->lr_y + 1, xe, box->lr_y + 1, 1, attribute);
}

void window_draw_box(WindowBox* box, int style) {
  if (style < 1 || style > 3) return;
  window_line_type = style;
  const FrameChars& f = kFrames[style - 1];
  const int x1 = box->ul_x, y1 = box->ul_y, x2 = box->lr_x, y2 = box->lr_y;
  const int first = clamp_to(x1 + 1, -1, kScreenColumns);
  const int last = clamp_to(x2 - 1, -1, kScreenColumns);
  for (int x = first; x <= last; ++x) {
    put_char(x, y1, f.horizontal);
    put_char(x, y2, f.horizontal);
  }
  const int top = clamp_to(y1 + 1, -1, screen_max_y);
  const int bottom = clamp_to(y2 - 1, -1, screen_max_y);
  for (int y = top; y <= bottom; ++y) {
    put_char(x1, y, f.vertical);
    put_char(x2, y, f.vertical);
  }
  put_char(x1, y1, f.ul);
  put_char(x2, y1, f.ur);
  put_char(x1, y2, f.ll);
  put_char(x2, y2, f.lr);
}

void window_title(WindowBox* box, const char* title, int color, int line_color) {
  mouse_hide();
  screen_wipe_line(box->ul_x + 1, box->ul_y, box->lr_x - box->ul_x - 1,
                   horizontal_char(window_line_type), line_color);
  const int length = static_cast<int>(std::strlen(title));
  int x = box->ul_x + (box->lr_x - box->ul_x) / 2 - (length + 2) / 2;
  x = screen_put(color, color, x, box->ul_y, " ");
  x = screen_put(color, color, x, box->ul_y, title);
  screen_put(color, color, x, box->ul_y, " ");
  mouse_show();
}

int window_show(WindowBox* box, int x, int y, const char* text) {
  const int width = box->lr_x - box->ul_x - 1;
  // Past the right frame there is nothing of the window left to write on.
  if (x > width) return x;
  long count = static_cast<long>(width) - x;
  if (x < 0 || x == width) ++count;
  const long length = static_cast<long>(std::strlen(text));
  if (count > length) count = length;
  if (count < 0) count = 0;
  const std::string part(text, static_cast<std::size_t>(count));
  const int color = window_normal_color(box);
  const int origin = box->ul_x + 1;
  return screen_put(color, color, origin + x, box->ul_y + 1 + y, part.c_str()) - origin;
}

int window_center(WindowBox* box, int y, int color, const char* text) {
  if (color == 0) color = window_normal_color(box);
  const int length = static_cast<int>(std::strlen(text));
  const int x = box->ul_x + 1 + floor_div2(box->lr_x - box->ul_x - 1) - floor_div2(length);
  return screen_put(color, color, x, box->ul_y + 1 + y, text);
}

void window_repeat(WindowBox* box, int character, int x1, int x2, int y) {
  if (x1 > x2) return;
  const int color = window_normal_color(box);
  const char text[2] = {static_cast<char>(character), '\0'};
  const int origin = box->ul_x + 1;
  // Columns off the screen take no cells; the loop stays within the row.
  const int first = clamp_to(origin + x1, -1, kScreenColumns);
  const int last = clamp_to(origin + x2, -1, kScreenColumns);
  for (int column = first; column <= last; ++column) {
    if (column < 0 || column >= kScreenColumns) continue;
    screen_put(color, color, column, box->ul_y + 1 + y, text);
  }
}

void window_wipe_line(WindowBox* box, int y) {
  window_repeat(box, ' ', 0, box->lr_x - box->ul_x - 2, y);
}

void window_clear(WindowBox* box) {
  for (int y = 0; y <= box->lr_y - box->ul_y - 2; ++y) window_wipe_line(box, y);
}

void window_line_across(WindowBox* box, int row) {
  put_char(box->ul_x, row, 0xC3);
  const int first = clamp_to(box->ul_x + 1, -1, kScreenColumns);
  const int last = clamp_to(box->lr_x - 1, -1, kScreenColumns);
  for (int x = first; x <= last; ++x) put_char(x, row, 0xC4);
  put_char(box->lr_x, row, 0xB4);
}

int window_normal_color(WindowBox* box) {
  const std::uint8_t* cell = screen_cell(box->ul_x, box->ul_y);
  return cell != nullptr ? cell[1] : screen_normal_color;
}

int window_line_width(WindowBox* box) {
  return box->lr_x - box->ul_x - 3;
}

void window_text_setup(WindowBox* box, int follow) {
  cursor_set_follow(follow);
  cursor_set_pos(box->ul_x + 2, box->ul_y + 2);
  const int color = window_normal_color(box);
  screen_set_colors(color, color);
  screen_set_line_width(window_line_width(box));
}
