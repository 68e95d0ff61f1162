#include "orladev/window/screen.h"

#include <cstring>

#include "host/bios.h"
#include "orladev/system/cursor.h"
#include "orladev/system/mouse.h"

namespace {

constexpr int kCellBytes = 2;
constexpr int kStrideCells = SCREEN_ROW_BYTES / kCellBytes;  // 80
constexpr int kPageRowsMax = host::bios::kTextSegmentBytes / SCREEN_ROW_BYTES;

std::uint8_t* text_segment_for_mode(int mode) {
  return host::bios::segment_memory(mode <= 3 ? host::bios::kColorTextSegment
                                              : host::bios::kMonoTextSegment);
}

// Rows of the visible page that lie inside the text memory.
int visible_rows() {
  if (screen_max_y < 0) return 0;
  return screen_max_y < kPageRowsMax ? screen_max_y : kPageRowsMax;
}

// Byte size of one page image: screen_max_x by screen_max_y cells, held to the
// 80-cell stride so that a page never reaches past the segment.
int page_cells() {
  const int columns = screen_max_x < kStrideCells ? screen_max_x : kStrideCells;
  return columns < 0 ? 0 : columns * visible_rows();
}

// The save slot: two page lengths behind the visible page, in the same segment.
std::uint8_t* save_slot(int bytes) {
  const long offset = 4L * screen_max_x * screen_max_y;
  if (offset < 0 || offset + bytes > host::bios::kTextSegmentBytes) return nullptr;
  return screen + offset;
}

// Rows 0-24 (or 0-49) with the font the BIOS reports.
void read_rows_from_bios() {
  screen_max_y = host::bios::text_rows();
}

void point_screen_at_mode() {
  screen = text_segment_for_mode(screen_video_mode);
}

}  // namespace

std::uint8_t* screen = host::bios::segment_memory(host::bios::kColorTextSegment);
int screen_video_mode = 0;
int screen_max_x = 80;
int screen_max_y = 25;
int screen_center_x = 0;
int screen_center_y = 0;
WindowBox screen_active = {0, 0, 79, 24, nullptr};
int* screen_bound_x = &screen_max_x;
int screen_normal_color = 0x07;
int screen_hilite_color = 0x0F;
int screen_line_width = 79;
int screen_save_mode = 0;
int screen_save_size = 0;

std::uint8_t* screen_cell(int x, int y) {
  if (screen == nullptr || x < 0 || x >= kStrideCells || y < 0 || y >= visible_rows()) {
    return nullptr;
  }
  return screen + y * SCREEN_ROW_BYTES + x * kCellBytes;
}

void screen_dominant_mode(int mode) {
  std::uint8_t& equipment = host::bios::equipment_byte();
  equipment = static_cast<std::uint8_t>((equipment & ~0x30) | (mode == 7 ? 0x30 : 0x20));
}

void screen_init(int mode) {
  screen_video_mode = host::bios::video_mode();
  if (mode == 0) mode = screen_video_mode;
  if (mode <= 3) mode = 3;
  if (screen_video_mode != mode && (mode == 3 || mode == 7)) {
    screen_dominant_mode(mode);
    host::bios::set_video_mode(mode);
    screen_video_mode = mode;
  }
  point_screen_at_mode();
  screen_max_y = 25;
  if (screen_video_mode == 3) read_rows_from_bios();
  if (MOUSE_INIT(-1, mode) != 0) MOUSE_FORCE(0, 0);
  if (mode == 3) MOUSE_VERT_BOUND(0, screen_max_y == 50 ? 399 : 199);
  screen_active.lr_y = static_cast<std::int16_t>(screen_max_y - 1);
}

void screen_set_size(int lines) {
  mouse_hide();
  if (screen_video_mode == 3) {
    host::bios::load_rom_font(lines == 50 ? 50 : 25);
    read_rows_from_bios();
  }
  MOUSE_VERT_BOUND(0, screen_max_y == 50 ? 399 : 199);
  screen_active.lr_y = static_cast<std::int16_t>(screen_max_y - 1);
  mouse_show();
}

void screen_init_text(int mode) {
  screen_init(0);
  screen_clear(0x07);
  screen_save_mode = screen_video_mode;
  screen_save_size = screen_max_y;
  screen_video_mode = host::bios::video_mode();
  if (screen_video_mode != mode) {
    screen_dominant_mode(mode);
    host::bios::set_video_mode(mode);
    screen_video_mode = mode;
    point_screen_at_mode();
    screen_max_y = 25;
    if (screen_video_mode == 3) read_rows_from_bios();
  }
  MOUSE_INIT(-1, mode);
  mouse_show();
}

void screen_shutdown_text(int restore) {
  mouse_hide();
  if (restore != 0) {
    screen_init(screen_save_mode);
    screen_set_size(screen_save_size);
    screen_clear(0x07);
    cursor_set_pos(0, 0);
  }
  MOUSE_INIT(0, screen_save_mode);
}

void screen_save() {
  const int bytes = page_cells() * kCellBytes;
  std::uint8_t* slot = save_slot(bytes);
  if (slot == nullptr || bytes == 0) return;
  std::memmove(slot, screen, static_cast<std::size_t>(bytes));
}

void screen_restore() {
  const int bytes = page_cells() * kCellBytes;
  const std::uint8_t* slot = save_slot(bytes);
  if (slot == nullptr || bytes == 0) return;
  std::memmove(screen, slot, static_cast<std::size_t>(bytes));
}

int screen_out(int normal, int hilite, int x, int y, const char* text) {
  const int bound = *screen_bound_x;
  int attribute = normal;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '~') {
      attribute = hilite;
      continue;
    }
    // A start at or past the bound writes nothing.
    if (x >= bound) break;
    if (std::uint8_t* cell = screen_cell(x, y)) {
      cell[0] = static_cast<std::uint8_t>(*p);
      cell[1] = static_cast<std::uint8_t>(attribute);
    }
    ++x;
    attribute = normal;
    if (x >= bound) break;
  }
  return x;
}

int screen_put(int normal, int hilite, int x, int y, const char* text) {
  const int end = screen_out(normal, hilite, x, y, text);
  if (cursor_follow != 0) cursor_set_pos(end, y);
  return end;
}

int screen_show(const char* text, int x, int y) {
  return screen_put(screen_normal_color, screen_hilite_color, x, y, text);
}

int screen_show_line(int x, int y, const char* text) {
  const int end = screen_show(text, x, y);
  int reached = end;
  while (reached - x < screen_line_width) {
    const int next = screen_show(" ", reached, y);
    if (next == reached) break;  // the bound stops the blanks
    reached = next;
  }
  if (cursor_follow != 0) cursor_set_pos(end, y);
  return end;
}

void screen_clear(int color) {
  WindowBox box;
  window_set(&box, 0, 0, screen_max_x - 1, screen_max_y - 1);
  box.storage = nullptr;
  mouse_hide();
  window_wipe(&box);
  window_color(&box, color);
  mouse_show();
}

void screen_wipe_line(int x, int y, int count, int character, int attribute) {
  // Cells left of column 0 or past the row's end are never written.
  for (long i = x < 0 ? -static_cast<long>(x) : 0; i < count && x + i < kStrideCells; ++i) {
    std::uint8_t* cell = screen_cell(static_cast<int>(x + i), y);
    if (cell == nullptr) return;
    cell[0] = static_cast<std::uint8_t>(character);
    cell[1] = static_cast<std::uint8_t>(attribute);
  }
}

void screen_set_colors(int normal, int hilite) {
  screen_normal_color = normal;
  screen_hilite_color = hilite;
}

void screen_set_line_width(int width) {
  screen_line_width = width;
}
