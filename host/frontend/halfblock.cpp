#include "host/frontend/halfblock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/vga.h"

namespace host {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;  // no colour known

struct Cell {
  std::uint32_t top = kNone;
  std::uint32_t bottom = kNone;
  bool operator==(const Cell&) const = default;
};

class HalfBlockPicture final : public TerminalPicture {
 public:
  void draw(const TerminalFrame& frame, const TerminalSize& size, bool fresh,
            std::string& out) override {
    const int cols = size.columns;
    const int rows = size.rows;
    if (fresh || cols != cols_ || rows != rows_) {
      cols_ = cols;
      rows_ = rows;
      cells_.assign(static_cast<std::size_t>(cols) * rows, Cell{});
    }
    // The picture at 4:3 in half-block pixels (about square), centred.
    int width = cols;
    int height = width * 3 / 4;
    if (height > rows * 2) {
      height = rows * 2;
      width = height * 4 / 3;
    }
    height &= ~1;
    if (width < 1 || height < 2) return;
    const int left = (cols - width) / 2;
    const int top = (rows - height / 2) / 2;
    auto colour = [&](int px, int py) -> std::uint32_t {
      if (frame.pixels == nullptr) return 0;
      const int sx = px * vga::kWidth / width;
      const int sy = py * vga::kHeight / height;
      const codec::dac_colour::Rgb& c = frame.rgb[frame.pixels[sy * vga::kWidth + sx]];
      return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    };
    // What the terminal holds: the cursor (row, column) and its colours.
    int at_row = -1;
    int at_col = -1;
    std::uint32_t fg = kNone;
    std::uint32_t bg = kNone;
    for (int cy = 0; cy < height / 2; ++cy) {
      for (int cx = 0; cx < width; ++cx) {
        const Cell cell{colour(cx, cy * 2), colour(cx, cy * 2 + 1)};
        Cell& old = cells_[static_cast<std::size_t>(top + cy) * cols + left + cx];
        if (cell == old) continue;
        old = cell;
        const int row = top + cy;
        const int col = left + cx;
        char buf[64];
        if (row != at_row || col < at_col) {
          std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
          out += buf;
        } else if (col > at_col) {
          std::snprintf(buf, sizeof buf, "\x1b[%dC", col - at_col);
          out += buf;
        }
        // The glyph that needs the fewest colour changes: a blank (background
        // only) or a full-height half block for one colour, the upper or the
        // lower half block for two.
        std::uint32_t want_fg = kNone;
        std::uint32_t want_bg = kNone;
        const char* glyph = "\xe2\x96\x80";  // upper half: fg on top
        if (cell.top == cell.bottom) {
          if (fg == cell.top) {
            glyph = "\xe2\x96\x88";  // full block in the current foreground
          } else {
            glyph = " ";
            want_bg = cell.top;
          }
        } else if (fg == cell.bottom && bg == cell.top) {
          glyph = "\xe2\x96\x84";  // lower half: fg below
        } else if (fg == cell.bottom || bg == cell.top) {
          glyph = "\xe2\x96\x84";
          want_fg = cell.bottom;
          want_bg = cell.top;
        } else {
          want_fg = cell.top;
          want_bg = cell.bottom;
        }
        const bool set_fg = want_fg != kNone && want_fg != fg;
        const bool set_bg = want_bg != kNone && want_bg != bg;
        if (set_fg && set_bg) {
          std::snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", want_fg >> 16,
                        (want_fg >> 8) & 0xFF, want_fg & 0xFF, want_bg >> 16, (want_bg >> 8) & 0xFF,
                        want_bg & 0xFF);
          out += buf;
        } else if (set_fg) {
          std::snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%um", want_fg >> 16,
                        (want_fg >> 8) & 0xFF, want_fg & 0xFF);
          out += buf;
        } else if (set_bg) {
          std::snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um", want_bg >> 16,
                        (want_bg >> 8) & 0xFF, want_bg & 0xFF);
          out += buf;
        }
        if (set_fg) fg = want_fg;
        if (set_bg) bg = want_bg;
        out += glyph;
        at_row = row;
        at_col = col + 1;
      }
    }
  }

 private:
  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace

std::unique_ptr<TerminalPicture> make_halfblock_picture() {
  return std::make_unique<HalfBlockPicture>();
}

std::unique_ptr<FrontEnd> make_halfblock_frontend(const HalfBlockOptions& options,
                                                  std::string& error) {
  HalfBlockOptions cells = options;
  cells.graphics = TermGraphics::kCells;
  return make_terminal_player(cells, error);
}

}  // namespace host
