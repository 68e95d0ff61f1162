// The text screen onto a character terminal, writing only what changed.
//
// CellWriter keeps a shadow of what the terminal shows and, on each update,
// writes the runs of cells that differ from it (one write per run of cells
// with the same attribute) to a TerminalSurface. The machine's 80 columns are
// centred in a larger terminal; a smaller one shows the top-left part and a
// notice on its last line. A resize or resume makes the next update redraw
// everything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontend/text_screen.h"

namespace host {

// How a DOS attribute looks: colours 0-15 in the DOS order (0 black, 1 blue,
// 2 green ... 6 brown, 7 light grey, 8 dark grey ... 15 white). Bit 7 gives a
// bright background (blink is never used). The monochrome adapter's
// attributes (mode 7) become grey shades, underline, bold and reverse.
struct CellLook {
  int foreground = 7;
  int background = 0;
  bool underline = false;

  friend bool operator==(const CellLook&, const CellLook&) = default;
};
CellLook look_of(std::uint8_t attribute, bool monochrome);

// The terminal as the writer sees it.
class TerminalSurface {
 public:
  virtual ~TerminalSurface() = default;
  virtual void size(int& rows, int& columns) = 0;
  // Blanks the whole terminal (before a full redraw).
  virtual void clear() = 0;
  // Code page 437 bytes at (row, column), all in one look.
  virtual void write(int row, int column, std::string_view cp437, const CellLook& look) = 0;
  // A line of plain text in reverse video, from column 0 (notices).
  virtual void notice(int row, std::string_view text) = 0;
  virtual void cursor(text_screen::CursorKind kind, int row, int column) = 0;
  virtual void flush() = 0;
};

class CellWriter {
 public:
  explicit CellWriter(TerminalSurface& surface) : surface_(surface) {}

  struct Frame {
    text_screen::Page page;  // rows == 0: a graphics mode
    bool monochrome = false;
    text_screen::Cursor cursor;
    int mouse_x = -1;  // the mouse driver's text cursor cell, -1 when hidden
    int mouse_y = -1;
  };
  void update(const Frame& frame);
  // Forget what the terminal shows: the next update redraws all of it.
  void invalidate() { valid_ = false; }

  // Where the machine's cell (0, 0) stood on the terminal at the last update.
  int top() const { return top_; }
  int left() const { return left_; }

  // What the last update wrote (tests): cells and separate writes.
  int last_cells_written() const { return last_cells_; }
  int last_writes() const { return last_writes_; }

 private:
  static constexpr std::uint32_t kUnknown = 0x10000;  // no cell has this value

  TerminalSurface& surface_;
  std::vector<std::uint32_t> shadow_;  // character | attribute << 8, per cell shown
  bool valid_ = false;
  int term_rows_ = 0;
  int term_columns_ = 0;
  int page_rows_ = -1;
  bool monochrome_ = false;
  int top_ = 0;
  int left_ = 0;
  int last_cells_ = 0;
  int last_writes_ = 0;
};

// The notice shown when the terminal cannot hold the screen: the longest of
// its forms that fits in `columns`.
std::string too_small_notice(int rows_needed, int rows, int columns);

}  // namespace host
