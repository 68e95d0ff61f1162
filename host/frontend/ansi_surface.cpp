#include "host/frontend/ansi_surface.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "host/frontend/cp437.h"

namespace host {
namespace {

// The VGA's 16 text colours in the xterm 256-colour palette (6x6x6 cube and greys).
constexpr std::array<int, 16> kVga256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                         240, 63, 83, 87, 203, 207, 227, 231};
// DOS colour order (blue = 1) to ANSI order (red = 1).
constexpr std::array<int, 8> kDosToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// A colour as an SGR parameter in its shortest form.
void colour_parameter(std::string& out, int colour, bool background) {
  if (colour < 8) {
    out += background ? '4' : '3';
    out += static_cast<char>('0' + colour);
  } else if (colour < 16) {
    out += background ? "10" : "9";
    out += static_cast<char>('0' + colour - 8);
  } else {
    out += background ? "48;5;" : "38;5;";
    out += std::to_string(colour);
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

AnsiSurface::AnsiSurface(std::FILE* out, int size_fd, Capabilities caps)
    : out_(out), size_fd_(size_fd), caps_(std::move(caps)) {}

void AnsiSurface::size(int& rows, int& columns) {
  winsize ws{};
  if (::ioctl(size_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = 24;
    columns = 80;
  }
  columns_ = columns;
}

void AnsiSurface::clear() {
  buffer_ += "\033[m";
  buffer_ += caps_.clear;
  pen_ = Pen{};
  pen_known_ = true;
  row_ = 0;
  column_ = 0;
}

AnsiSurface::Pen AnsiSurface::pen_for(const CellLook& look) const {
  Pen pen;
  pen.underline = look.underline;
  switch (caps_.palette) {
    case Palette::k256:
      pen.foreground = kVga256[static_cast<std::size_t>(look.foreground & 15)];
      pen.background = kVga256[static_cast<std::size_t>(look.background & 15)];
      break;
    case Palette::k16:
      pen.foreground = kDosToAnsi[look.foreground & 7] + (look.foreground & 8);
      pen.background = kDosToAnsi[look.background & 7] + (look.background & 8);
      break;
    case Palette::k8:
      pen.foreground = kDosToAnsi[look.foreground & 7];
      pen.background = kDosToAnsi[look.background & 7];
      pen.bold = (look.foreground & 8) != 0;
      break;
    case Palette::kNone:
      pen.reverse = look.background > look.foreground;
      pen.bold = look.foreground >= 8 || look.background >= 8;
      break;
  }
  return pen;
}

void AnsiSurface::set_pen(const Pen& pen) {
  if (pen_known_ && pen == pen_) return;
  // Switching an attribute off, or a colour back to the default, takes a
  // reset; anything else is said by what changed alone.
  const bool reset = !pen_known_ || (pen_.bold && !pen.bold) ||
                     (pen_.underline && !pen.underline) || (pen_.reverse && !pen.reverse) ||
                     (pen.foreground < 0 && pen_.foreground >= 0) ||
                     (pen.background < 0 && pen_.background >= 0);
  const Pen was = reset ? Pen{} : pen_;
  std::string params = reset ? "0" : "";
  auto add = [&params](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (pen.bold && !was.bold) add("1");
  if (pen.underline && !was.underline) add("4");
  if (pen.reverse && !was.reverse) add("7");
  if (pen.foreground >= 0 && pen.foreground != was.foreground) {
    if (!params.empty()) params += ';';
    colour_parameter(params, pen.foreground, false);
  }
  if (pen.background >= 0 && pen.background != was.background) {
    if (!params.empty()) params += ';';
    colour_parameter(params, pen.background, true);
  }
  buffer_ += "\033[";
  if (params != "0") buffer_ += params;
  buffer_ += 'm';
  pen_ = pen;
  pen_known_ = true;
}

void AnsiSurface::move_to(int row, int column) {
  if (row == row_ && column == column_) return;
  buffer_ += "\033[";
  if (row == row_ && column_ >= 0 && column > column_) {
    // Forward on the same line.
    if (column - column_ > 1) buffer_ += std::to_string(column - column_);
    buffer_ += 'C';
  } else {
    buffer_ += std::to_string(row + 1);
    if (column > 0) {
      buffer_ += ';';
      buffer_ += std::to_string(column + 1);
    }
    buffer_ += 'H';
  }
  row_ = row;
  column_ = column;
}

void AnsiSurface::put_text(std::string_view cp437) {
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    char32_t u = cp437::to_unicode(byte);
    if (caps_.ascii || ::wcwidth(static_cast<wchar_t>(u)) != 1)
      u = static_cast<char32_t>(cp437::to_ascii(byte));
    append_utf8(buffer_, u);
  }
  column_ += static_cast<int>(cp437.size());
  // At the right margin the terminal holds a pending wrap: where the cursor
  // stands is its own business until the next move.
  if (column_ >= columns_) row_ = column_ = -1;
}

void AnsiSurface::write(int row, int column, std::string_view cp437, const CellLook& look) {
  if (cp437.empty()) return;
  move_to(row, column);
  set_pen(pen_for(look));
  put_text(cp437);
}

void AnsiSurface::notice(int row, std::string_view text) {
  const std::size_t fits = static_cast<std::size_t>(std::max(columns_, 0));
  text = text.substr(0, fits);
  if (text.empty()) return;
  move_to(row, 0);
  Pen reverse;
  reverse.reverse = true;
  set_pen(reverse);
  buffer_.append(text);
  column_ += static_cast<int>(text.size());
  if (column_ >= columns_) row_ = column_ = -1;
}

void AnsiSurface::cursor(text_screen::CursorKind kind, int row, int column) {
  kind_ = kind;
  cursor_row_ = row;
  cursor_column_ = column;
}

void AnsiSurface::flush() {
  // The cursor is set last, so it stands where the BIOS puts it.
  const int visibility = kind_ == text_screen::CursorKind::kHidden  ? 0
                         : kind_ == text_screen::CursorKind::kBlock ? 2
                                                                    : 1;
  if (visibility != 0) move_to(cursor_row_, cursor_column_);
  if ((visibility == 0) != (shown_visibility_ == 0) || shown_visibility_ < 0) {
    buffer_ += visibility == 0 ? caps_.hide_cursor : caps_.show_cursor;
  }
  shown_visibility_ = visibility;
  if (caps_.cursor_styles && visibility != 0 && visibility != shown_style_) {
    // DECSCUSR: 1 blinking block, 3 blinking underline.
    buffer_ += visibility == 2 ? "\033[1 q" : "\033[3 q";
    shown_style_ = visibility;
  }
  if (!buffer_.empty()) {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }
  std::fflush(out_);
}

void AnsiSurface::give_back() {
  buffer_ += "\033[m";
  buffer_ += caps_.show_cursor;
  if (caps_.cursor_styles) buffer_ += "\033[0 q";
  std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
  buffer_.clear();
  std::fflush(out_);
  forget();
}

void AnsiSurface::forget() {
  pen_known_ = false;
  row_ = column_ = -1;
  shown_visibility_ = -1;
  shown_style_ = -1;
}

}  // namespace host
