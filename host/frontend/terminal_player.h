// The player's graphics screen in a terminal, on the real clock. One front end
// owns what every terminal picture shares: the terminal taken and given back
// (terminal_session.h: the modes, the alternate screen with the cursor
// hidden, every way out, Ctrl+Z), the keys (a key's break codes follow its
// last press after the hold time, as terminals report no releases), the
// sound, resizes, the pace of pictures, and finding out what the terminal can
// draw. The drawing itself is a step per kind (TerminalPicture): 24-bit colour
// half-block cells (halfblock.h), or pixels as sixel, kitty graphics or
// iTerm2 images, or chafa's symbols (terminal_pixels.h).
//
// Pace: a picture is handed over only when the screen or its colours differ
// from the last one handed over, and at most `pictures_per_second` a second
// on the show's clock. Drawing and writing it happen on a thread of the front
// end's own (see terminal_player.cpp), so neither the cost of encoding a
// picture nor a terminal that reads slowly ever holds back the show's ticks,
// fades and pauses: a picture that comes while the last is still being drawn
// waits in its place, and one that comes after it replaces it, so the newest
// is always the next drawn and the others fall away. At the end the newest
// picture is drawn before the terminal is given back.
//
// What the terminal can draw (HOSTDOS_TERM_GRAPHICS=auto): the environment a
// terminal sets first (TERM=xterm-kitty or KITTY_WINDOW_ID: kitty graphics;
// TERM_PROGRAM=iTerm.app or LC_TERMINAL=iTerm2: iTerm2 images), else its
// answers to a kitty graphics query and to primary device attributes (sixel
// graphics is attribute 4). Every terminal answers device attributes, and in
// order, so their answer ends the wait; a terminal that answers nothing costs
// the query timeout once, at start. Without graphics the picture is drawn in
// cells. A cell's size in pixels comes from TIOCGWINSZ, else from the
// terminal's answer to CSI 16 t (or CSI 14 t, the window's pixels), else
// 8x16 is assumed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codec/dac_colour.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/settings.h"

namespace host {

using TermGraphics = settings::Settings::TermGraphics;

// The terminal's size in cells and the size of one cell in pixels.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
  int cell_width = 8;
  int cell_height = 16;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The screen to draw: 320x200 colour indices and the table's 8-bit colours;
// no pixels when the machine is in a text mode (drawn black).
struct TerminalFrame {
  const std::uint8_t* pixels = nullptr;
  codec::dac_colour::Table rgb{};
};

// One way of drawing the picture.
class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // Appends the bytes that show `frame` on a terminal of `size`. `fresh`: the
  // screen was cleared since the last call (start, resize, continue).
  virtual void draw(const TerminalFrame& frame, const TerminalSize& size, bool fresh,
                    std::string& out) = 0;
  // Bytes that take what it drew away before the screen is given back.
  virtual std::string leave() const { return {}; }
};

// The terminal's own words about itself, as detection reads them.
struct TerminalEnvironment {
  std::string term;           // TERM
  std::string term_program;   // TERM_PROGRAM
  std::string lc_terminal;    // LC_TERMINAL
  bool kitty_window = false;  // KITTY_WINDOW_ID set
  static TerminalEnvironment from_process();
};
// What the environment alone says (kAuto when it says nothing).
TermGraphics graphics_from_environment(const TerminalEnvironment& env);
// What the answers say: kitty graphics when its query was answered OK, else
// sixel when device attributes list 4, else cells.
TermGraphics graphics_from_answers(bool kitty_ok, std::uint64_t device_attributes);

struct TerminalPlayerOptions {
  int escape_delay_ms = 25;
  Micros hold = 200 * 1000;  // a key's make-to-break time
  // A terminal of the caller's (a pseudo-terminal in tests): both set, or both
  // -1 for the process's own (standard input and output, or /dev/tty).
  int in_fd = -1;
  int out_fd = -1;
  bool sound = true;  // SDL audio for the machine's sound output
  TermGraphics graphics = TermGraphics::kAuto;
  TerminalEnvironment environment;
  int pictures_per_second = 30;
  int query_timeout_ms = 300;  // how long a silent terminal is waited for
  // Tests: a drawing step of their own instead of the one for `graphics`.
  std::shared_ptr<TerminalPicture> picture;
};

// The terminal player as its tests (and a caller that must know a picture is
// on the screen) see it.
class TerminalPlayerFrontEnd : public FrontEnd {
 public:
  // Waits until every picture handed over so far has been written.
  virtual void wait_pictures_written() = 0;
};

// Null with a reason when there is no terminal to use.
std::unique_ptr<FrontEnd> make_terminal_player(const TerminalPlayerOptions& options,
                                               std::string& error);
// The process's terminal and environment; the hold time, escape delay and
// kind of picture from the settings (HOSTDOS_TERM_HOLD_MS, HOSTDOS_ESCDELAY,
// HOSTDOS_TERM_GRAPHICS).
std::unique_ptr<FrontEnd> make_terminal_player(std::string& error);

// The picture drawer for a kind (kAuto is not one).
std::unique_ptr<TerminalPicture> make_terminal_picture(TermGraphics kind);

}  // namespace host
