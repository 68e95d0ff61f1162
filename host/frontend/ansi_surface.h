// The cell writer's surface on an ANSI (ECMA-48) terminal, written byte by
// byte by us rather than through a curses screen, so that every byte is one
// the picture needs:
//
// - one SGR sequence per change of look, holding only what changed (the
//   foreground alone when only it changed); a reset (0) leads it only when an
//   attribute must be switched off;
// - each colour in its shortest form: 30-37/40-47 for the first 8 colours,
//   90-97/100-107 for the bright ones, 38;5;N/48;5;N for the 256-colour
//   palette (the VGA's own shades);
// - a cursor move only where the next run does not start where the last one
//   ended, without the column when it is the first one;
// - nothing after the update to put the terminal "back to normal": the
//   attributes stay as the last run left them until the screen is given back.
//
// Capabilities that vary between terminals (clearing, the cursor's
// visibility) come from the terminal description, given by the caller.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/frontend/cell_writer.h"

namespace host {

class AnsiSurface final : public TerminalSurface {
 public:
  enum class Palette {
    kNone,  // no colours: reverse and bold stand for them
    k8,     // 8 colours, bold for bright foregrounds
    k16,    // 16 colours
    k256,   // the 256-colour palette
  };
  struct Capabilities {
    Palette palette = Palette::k256;
    bool ascii = false;          // draw code page 437 in ASCII, not UTF-8
    bool cursor_styles = false;  // DECSCUSR (block or underline cursor)
    std::string clear = "\033[H\033[2J";
    std::string hide_cursor = "\033[?25l";
    std::string show_cursor = "\033[?25h";
  };

  // Writes to `out` (flushed in flush()); `size_fd` answers the window size.
  AnsiSurface(std::FILE* out, int size_fd, Capabilities caps);

  void size(int& rows, int& columns) override;
  void clear() override;
  void write(int row, int column, std::string_view cp437, const CellLook& look) override;
  void notice(int row, std::string_view text) override;
  void cursor(text_screen::CursorKind kind, int row, int column) override;
  void flush() override;

  // What the terminal shows is unknown (after a stop): the next writes set
  // the cursor, its shape and the attributes again.
  void forget();
  // Plain attributes and a shown cursor, before the terminal is given back.
  void give_back();

 private:
  // What the terminal's attributes are, as far as we know.
  struct Pen {
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool underline = false;
    bool bold = false;
    bool reverse = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  Pen pen_for(const CellLook& look) const;
  void set_pen(const Pen& pen);
  void move_to(int row, int column);
  void put_text(std::string_view cp437);

  std::FILE* out_;
  int size_fd_;
  Capabilities caps_;
  int columns_ = 80;    // the terminal's width at the last size()
  std::string buffer_;  // what the next flush writes
  Pen pen_;
  bool pen_known_ = false;
  int row_ = -1;  // where the terminal's cursor stands; -1: unknown
  int column_ = -1;
  text_screen::CursorKind kind_ = text_screen::CursorKind::kHidden;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int shown_visibility_ = -1;  // 0 hidden, 1 underline, 2 block; -1 unknown
  int shown_style_ = -1;
};

}  // namespace host
