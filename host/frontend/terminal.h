// The terminal front end: the text screen drawn in a character terminal, keys
// and xterm mouse reports turned into BIOS key words and mouse driver state.
// ncursesw reads the terminal description and sets the terminal's modes; the
// screen itself is drawn by AnsiSurface (ansi_surface.h), byte by byte.
//
// - Code page 437 is drawn as Unicode in a UTF-8 locale; elsewhere, or with
//   HOSTDOS_ASCII=1, box drawing falls back to + - | and other glyphs to ASCII.
// - The 16 DOS colours come from the 256-colour palette where the terminal has
//   it (the VGA's own shades), else from its 16 (or 8, bold for bright) colours;
//   attribute bit 7 is a bright background, never blink.
// - Only the cells that changed are written (CellWriter keeps a shadow), each
//   change of colour in one SGR sequence of what changed.
// - The hardware cursor follows the BIOS cursor: hidden, underline or block.
// - Esc acts after the escape delay (HOSTDOS_ESCDELAY ms, default 25).
// - The 80x25 or 80x50 screen is centred; a terminal too small shows the
//   top-left part and a notice; every resize redraws the whole screen.
// - Mouse: xterm SGR reports (modes 1000, 1002, 1006): presses, releases and
//   moves with a button held, each cell read as virtual (column*8, row*8).
// - F12 calls the disk-change handler (see host/frontend.h).
// - While it runs, the program's standard output (when it is the terminal) is
//   held back and written out after the terminal is given back, so console
//   text of the program's last moments appears below the shell prompt instead
//   of inside the drawn screen.
// - The terminal is given back as it was found on every way out: shutdown(),
//   the destructor, the exit handler and the signal handlers
//   (terminal_session.h, shared with the player's half-block screen).
#pragma once

#include <memory>
#include <string>

#include "host/frontend.h"
#include "host/frontend/terminal_session.h"

namespace host {

struct TerminalOptions {
  int escape_delay_ms = 25;
  bool ascii = false;  // force the ASCII fallback
  bool mouse = true;   // ask the terminal for mouse reports
  // A terminal of the caller's (a pseudo-terminal in tests): both set, or both
  // -1 for the process's own. Standard output is then left alone.
  int in_fd = -1;
  int out_fd = -1;
};

// Takes over the terminal on standard input/output (or /dev/tty when they are
// redirected). Null with a reason when there is no usable terminal.
std::unique_ptr<FrontEnd> make_terminal_frontend(const TerminalOptions& options,
                                                 std::string& error);

}  // namespace host
