#include "host/frontend/cell_writer.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kColumns = text_screen::kColumns;

}  // namespace

CellLook look_of(std::uint8_t attribute, bool monochrome) {
  CellLook look;
  if (!monochrome) {
    look.foreground = attribute & 0x0F;
    look.background = (attribute >> 4) & 0x0F;  // bit 7: bright background, no blink
    return look;
  }
  // The monochrome adapter: 00h, 08h, 80h, 88h blank; 70h (78h, F0h, F8h)
  // reverse; foreground 1 underlined; bit 3 bright; bit 7 bright reverse.
  const int fg = attribute & 0x07;
  const int bg = (attribute >> 4) & 0x07;
  if (fg == 0 && bg == 0) {
    look = {0, 0, false};
  } else if (fg == 0 && bg == 7) {
    look = {0, (attribute & 0x80) ? 15 : 7, false};
  } else {
    look = {(attribute & 0x08) ? 15 : 7, 0, fg == 1};
  }
  return look;
}

std::string too_small_notice(int rows_needed, int rows, int columns) {
  const std::string has = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string needs = "80x" + std::to_string(rows_needed);
  // The longest form that fits the width, down to the bare sizes.
  const std::string forms[] = {
      "Terminal too small: " + has + ", the screen needs " + needs + ". Please enlarge it.",
      "Terminal too small: " + has + ", needs " + needs,
      "Too small: " + has + " < " + needs,
      has + "<" + needs,
      "<" + needs,
  };
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= columns) return form;
  }
  return forms[std::size(forms) - 1].substr(0, static_cast<std::size_t>(std::max(columns, 0)));
}

void CellWriter::update(const Frame& frame) {
  last_cells_ = 0;
  last_writes_ = 0;
  int rows = 0;
  int columns = 0;
  surface_.size(rows, columns);
  if (rows != term_rows_ || columns != term_columns_ || frame.page.rows != page_rows_ ||
      frame.monochrome != monochrome_) {
    valid_ = false;
  }
  term_rows_ = rows;
  term_columns_ = columns;
  page_rows_ = frame.page.rows;
  monochrome_ = frame.monochrome;

  const int page_rows = frame.page.rows;
  if (!valid_) {
    surface_.clear();
    shadow_.assign(static_cast<std::size_t>(std::max(page_rows, 0) * kColumns), kUnknown);
  }
  if (page_rows == 0) {
    if (!valid_ && rows > 0) {
      surface_.notice(rows / 2, "The program shows a graphics screen; this terminal cannot.");
    }
    surface_.cursor(text_screen::CursorKind::kHidden, 0, 0);
    valid_ = true;
    surface_.flush();
    return;
  }

  const bool too_small = columns < kColumns || rows < page_rows;
  const int shown_rows = std::max(0, std::min(page_rows, too_small ? rows - 1 : rows));
  const int shown_columns = std::min(kColumns, columns);
  const int top = too_small ? 0 : (rows - page_rows) / 2;
  const int left = columns > kColumns ? (columns - kColumns) / 2 : 0;
  top_ = top;
  left_ = left;

  std::string run;
  for (int y = 0; y < shown_rows; ++y) {
    const std::uint8_t* row = frame.page.cells + y * kColumns * 2;
    std::uint32_t* shade = shadow_.data() + y * kColumns;
    int x = 0;
    while (x < shown_columns) {
      auto cell_at = [&](int cx) {
        std::uint8_t attr = row[cx * 2 + 1];
        if (cx == frame.mouse_x && y == frame.mouse_y) attr ^= 0x77;  // the driver's text cursor
        return static_cast<std::uint32_t>(row[cx * 2]) | static_cast<std::uint32_t>(attr) << 8;
      };
      std::uint32_t cell = cell_at(x);
      if (shade[x] == cell) {
        ++x;
        continue;
      }
      // A run of changed cells with one attribute.
      const std::uint32_t attr = cell >> 8;
      const int start = x;
      run.clear();
      while (x < shown_columns) {
        cell = cell_at(x);
        if (shade[x] == cell || (cell >> 8) != attr) break;
        run.push_back(static_cast<char>(cell & 0xFF));
        shade[x] = cell;
        ++x;
      }
      surface_.write(top + y, left + start, run,
                     look_of(static_cast<std::uint8_t>(attr), frame.monochrome));
      last_cells_ += x - start;
      ++last_writes_;
    }
  }
  if (too_small && !valid_ && rows > 0)
    surface_.notice(rows - 1, too_small_notice(page_rows, rows, columns));

  const text_screen::Cursor& c = frame.cursor;
  if (c.kind != text_screen::CursorKind::kHidden && c.x < shown_columns && c.y < shown_rows) {
    surface_.cursor(c.kind, top + c.y, left + c.x);
  } else {
    surface_.cursor(text_screen::CursorKind::kHidden, 0, 0);
  }
  valid_ = true;
  surface_.flush();
}

}  // namespace host
