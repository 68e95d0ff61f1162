#include "host/frontend/text_screen.h"

#include "host/bios.h"
#include "host/mouse.h"

namespace host::text_screen {

Page current() {
  const int mode = bios::video_mode();
  if (mode == 7) return {bios::segment_memory(bios::kMonoTextSegment), bios::text_rows()};
  if (mode <= 3) return {bios::segment_memory(bios::kColorTextSegment), bios::text_rows()};
  return {};
}

Cursor cursor() {
  Cursor c;
  const Page page = current();
  if (page.rows == 0) return c;
  int start = 0;
  int end = 0;
  bios::cursor_shape(start, end);
  int x = 0;
  int y = 0;
  bios::cursor_position(x, y);
  if ((start & 0x20) != 0) return c;
  start &= 0x1F;
  end &= 0x1F;
  if (start > end) return c;
  const int offset = y * kColumns + x;
  if (offset >= page.rows * kColumns) return c;
  c.x = offset % kColumns;
  c.y = offset / kColumns;
  c.kind = end - start >= 2 ? CursorKind::kBlock : CursorKind::kUnderline;
  return c;
}

bool mouse_cell(int& x, int& y) {
  const Page page = current();
  if (page.rows == 0 || !mouse::cursor_visible()) return false;
  int vx = 0;
  int vy = 0;
  mouse::position(vx, vy);
  x = vx / 8;
  y = vy / 8;
  return x >= 0 && x < kColumns && y >= 0 && y < page.rows;
}

}  // namespace host::text_screen
