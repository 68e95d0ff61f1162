#include "orladev/system/mouse_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "orladev/system/mouse.h"
#include "orladev/system/video.h"

namespace {

constexpr int kSize = 16;
constexpr int kCells = kSize * kSize;
constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kWhite = 0x0F;

// The built-in arrow, row by row: . transparent, B black, g light grey, W white.
constexpr const char* kArrowRows[kSize] = {
    ".B..............", "BgB.............", "BggB............", "BgWgB...........",
    "BgWWgB..........", "BgWWWgB.........", "BgWWWWgB........", "BgWWWWWgB.......",
    "BgWWWWgggB......", "BgWgWWBBB.......", "BggBgWgB........", ".BB.BgWB........",
    "....BgWB........", ".....BB.........", "................", "................",
};

struct Rect {
  int x = 0;
  int y = 0;
  int columns = 0;
  int rows = 0;
};

struct CursorState {
  int hot_x = 0;
  int hot_y = 0;
  // The rectangle drawn last: screen corner, size, clip counts, buffer offset.
  Rect drawn;
  int left_clip = 0;
  int top_clip = 0;
  int offset = 0;
  std::uint8_t background[kCells] = {};
  std::uint8_t composite[kCells] = {};
  bool frozen = false;
  bool pending = false;
  int pending_x = 0;
  int pending_y = 0;
  bool in_handler = false;
  // Work buffer and view port.
  std::uint8_t* work = nullptr;
  int work_row = 0;
  int x1 = 0;
  int y1 = 0;
  int x2 = VIDEO_WIDTH - 1;
  int y2 = VIDEO_HEIGHT - 1;
  int vx = 0;
  int vy = 0;
  bool refreshed = false;
  Rect refresh;  // screen rectangle painted into the work buffer
};
CursorState cursor;

constexpr std::array<std::uint8_t, kCells> make_arrow() {
  std::array<std::uint8_t, kCells> a{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      std::uint8_t v = MOUSE_TRANSPARENT;
      if (kArrowRows[y][x] == 'B') v = 0x00;
      if (kArrowRows[y][x] == 'g') v = kGrey;
      if (kArrowRows[y][x] == 'W') v = kWhite;
      a[static_cast<std::size_t>(y * kSize + x)] = v;
    }
  }
  return a;
}
std::uint8_t handler_stack[1024];

std::uint8_t* image() {
  return MOUSE_CURSOR_BUFFER.image != nullptr ? MOUSE_CURSOR_BUFFER.image : MOUSE_ARROW.data();
}

void build_composite() {
  const std::uint8_t* picture = image();
  for (int i = 0; i < kCells; ++i) {
    cursor.composite[i] = picture[i] != MOUSE_TRANSPARENT ? picture[i] : cursor.background[i];
  }
}

// Copies the drawn rectangle between a 16x16 buffer (at the noted offset) and
// the screen.
void buffer_to_screen(const std::uint8_t* buffer) {
  const Rect& r = cursor.drawn;
  for (int row = 0; row < r.rows; ++row) {
    std::memcpy(VIDEO_ADDRESS(r.x, r.y + row), buffer + cursor.offset + row * kSize,
                static_cast<std::size_t>(r.columns));
  }
}

void screen_to_background() {
  const Rect& r = cursor.drawn;
  for (int row = 0; row < r.rows; ++row) {
    std::memcpy(cursor.background + cursor.offset + row * kSize, VIDEO_ADDRESS(r.x, r.y + row),
                static_cast<std::size_t>(r.columns));
  }
}

// A move as the movement handler makes it, in pixels.
void move_to(int x, int y) {
  if (MOUSE_SHOWING == 0) {
    MOUSE_WIPE();
    MOUSE_X_TEMP = static_cast<std::int16_t>(x);
    MOUSE_Y_TEMP = static_cast<std::int16_t>(y);
    MOUSE_DRAW();
  } else if (MOUSE_SHOWING != MOUSE_THAW_MARK) {
    MOUSE_X_TEMP = static_cast<std::int16_t>(x);
    MOUSE_Y_TEMP = static_cast<std::int16_t>(y);
  }
}

// The screen pixel (sx, sy) of the cursor's rectangle in the 16x16 buffers.
int buffer_index(int sx, int sy) {
  return (sy - cursor.drawn.y + cursor.top_clip) * kSize + (sx - cursor.drawn.x + cursor.left_clip);
}

std::uint8_t& work_pixel(int sx, int sy) {
  return cursor.work[static_cast<std::ptrdiff_t>(cursor.vy + sy - cursor.y1) * cursor.work_row +
                     (cursor.vx + sx - cursor.x1)];
}

}  // namespace

std::array<std::uint8_t, 256> MOUSE_ARROW = make_arrow();
MouseCursorImage MOUSE_CURSOR_BUFFER = {kSize, kSize, MOUSE_ARROW.data()};

void MOUSE_CURSOR_SELECT() {
  MOUSE_CURSOR_BUFFER = {kSize, kSize, MOUSE_ARROW.data()};
  cursor.frozen = false;
  cursor.pending = false;
  cursor.in_handler = false;
  cursor.drawn = Rect{};
  cursor.offset = 0;
  cursor.refreshed = false;
}

void MOUSE_SET_HOTSPOT(int x, int y) {
  cursor.hot_x = x & 15;
  cursor.hot_y = y & 15;
}

void MOUSE_DRAW() {
  int x = MOUSE_X_TEMP - cursor.hot_x;
  int y = MOUSE_Y_TEMP - cursor.hot_y;
  cursor.left_clip = 0;
  cursor.top_clip = 0;
  if (x < 0) {
    cursor.left_clip = -x;
    x = 0;
  }
  if (y < 0) {
    cursor.top_clip = -y;
    y = 0;
  }
  int rows = y > VIDEO_HEIGHT - kSize ? VIDEO_HEIGHT - y : kSize;
  int columns = x > VIDEO_WIDTH - kSize ? VIDEO_WIDTH - x : kSize;
  rows -= cursor.top_clip;
  columns -= cursor.left_clip;
  // A cursor wholly off the screen draws nothing (and saves nothing).
  if (rows <= 0 || columns <= 0) rows = columns = 0;
  cursor.drawn = {x, y, columns, rows};
  cursor.offset = rows > 0 ? kSize * cursor.top_clip + cursor.left_clip : 0;
  screen_to_background();
  build_composite();
  buffer_to_screen(cursor.composite);
}

void MOUSE_WIPE() {
  buffer_to_screen(cursor.background);
}

void MOUSE_CURSOR(int raw_x, int raw_y) {
  if (cursor.in_handler) return;
  cursor.in_handler = true;
  if (cursor.frozen) {
    cursor.pending = true;
    cursor.pending_x = raw_x;
    cursor.pending_y = raw_y;
  } else {
    move_to(raw_x >> 1, raw_y);
  }
  cursor.in_handler = false;
}

void MOUSE_FREEZE() {
  cursor.pending = false;
  cursor.frozen = true;
}

void MOUSE_THAW() {
  const std::int8_t showing = MOUSE_SHOWING;
  MOUSE_SHOWING = MOUSE_THAW_MARK;
  cursor.frozen = false;
  if (cursor.pending) {
    cursor.pending = false;
    const int x = cursor.pending_x >> 1;
    const int y = cursor.pending_y;
    if (showing == 0 && MOUSE_KNOWN_MODE != 0) {
      MOUSE_WIPE();
      MOUSE_X_TEMP = static_cast<std::int16_t>(x);
      MOUSE_Y_TEMP = static_cast<std::int16_t>(y);
      MOUSE_DRAW();
    } else {
      // Hidden: the cursor is still where the mouse went, for the next show.
      MOUSE_X_TEMP = static_cast<std::int16_t>(x);
      MOUSE_Y_TEMP = static_cast<std::int16_t>(y);
    }
  }
  MOUSE_SHOWING = showing;
}

void MOUSE_CHANGE_CURSOR_BEGIN() {
  if (MOUSE_KNOWN_MODE != 0 && MOUSE_SHOWING == 0) MOUSE_FREEZE();
}

void MOUSE_CHANGE_CURSOR_END() {
  if (MOUSE_KNOWN_MODE == 0 || MOUSE_SHOWING != 0) return;
  build_composite();
  buffer_to_screen(cursor.composite);
  MOUSE_THAW();
}

void MOUSE_SET_WORK_BUFFER(std::uint8_t* buffer, int row_length) {
  cursor.work = buffer;
  cursor.work_row = row_length;
  cursor.refreshed = false;
}

void MOUSE_SET_VIEW_PORT_LOC(int x1, int y1, int x2, int y2) {
  cursor.x1 = x1;
  cursor.y1 = y1;
  cursor.x2 = x2;
  cursor.y2 = y2;
}

void MOUSE_SET_VIEW_PORT(int vx, int vy) {
  cursor.vx = vx;
  cursor.vy = vy;
}

int MOUSE_REFRESH_VIEW_PORT() {
  if (MOUSE_KNOWN_MODE == 0 || MOUSE_SHOWING != 0 || cursor.work == nullptr) return 0;
  if (cursor.drawn.rows <= 0) return 0;
  // The whole image rectangle, also where the screen edge cut the drawing.
  const int rx = cursor.drawn.x;
  const int ry = cursor.drawn.y;
  const int x0 = std::max(rx, cursor.x1);
  const int y0 = std::max(ry, cursor.y1);
  const int x1 = std::min(rx + kSize - cursor.left_clip - 1, cursor.x2);
  const int y1 = std::min(ry + kSize - cursor.top_clip - 1, cursor.y2);
  if (x0 > x1 || y0 > y1) return 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) cursor.background[buffer_index(x, y)] = work_pixel(x, y);
  }
  build_composite();
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) work_pixel(x, y) = cursor.composite[buffer_index(x, y)];
  }
  cursor.refresh = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  cursor.refreshed = true;
  return -1;
}

void MOUSE_REFRESH_DONE() {
  if (!cursor.refreshed || cursor.work == nullptr) return;
  const Rect& r = cursor.refresh;
  for (int y = r.y; y < r.y + r.rows; ++y) {
    for (int x = r.x; x < r.x + r.columns; ++x)
      work_pixel(x, y) = cursor.background[buffer_index(x, y)];
  }
  cursor.refreshed = false;
}

void MOUSE_HARD_CURSOR_MODE(int mode, std::uint8_t* palette) {
  int grey_entry = 0;
  if (mode == 1) {
    grey_entry = 2;
  } else if (mode == 2) {
    grey_entry = 0xFD;
  } else {
    return;
  }
  const int white_entry = grey_entry + 1;
  std::uint8_t* picture = image();
  const int count = std::clamp(MOUSE_CURSOR_BUFFER.width * MOUSE_CURSOR_BUFFER.height, 0, kCells);
  for (int i = 0; i < count; ++i) {
    if (picture[i] == kGrey) {
      picture[i] = static_cast<std::uint8_t>(grey_entry);
    } else if (picture[i] == kWhite) {
      picture[i] = static_cast<std::uint8_t>(white_entry);
    }
  }
  if (palette == nullptr) return;
  std::memset(palette + grey_entry * 3, 45, 3);
  std::memset(palette + white_entry * 3, 63, 3);
}

std::uint8_t* MOUSE_GET_STACK() {
  return handler_stack;
}
