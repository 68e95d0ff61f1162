// Terminal front end for the player's graphics screen: 24-bit colour cells,
// each showing two screen pixels one above the other with the upper half block
// (U+2580), the screen scaled to the terminal at a 4:3 aspect. Runs on the
// real clock.
//
// The terminal is taken and given back, and keys are read from it, as the
// text screen's terminal front end does (terminal_session.h): the same modes,
// the alternate screen with the cursor hidden, the terminal given back on every
// way out (shutdown, exit, SIGINT, SIGTERM, SIGHUP and the other ending
// signals, with the handlers in force before still run) and around Ctrl+Z; the
// same key parser (Alt + key, a lone Esc after the escape delay). As terminals
// report no releases, a key's break codes follow its last press after the hold
// time (the terminal's key repeat keeps it down).
#pragma once

#include <memory>
#include <string>

#include "host/clock.h"
#include "host/frontend.h"

namespace host {

struct HalfBlockOptions {
  int escape_delay_ms = 25;
  Micros hold = 200 * 1000;  // a key's make-to-break time
  // A terminal of the caller's (a pseudo-terminal in tests): both set, or both
  // -1 for the process's own (standard input and output, or /dev/tty).
  int in_fd = -1;
  int out_fd = -1;
  bool sound = true;  // SDL audio for the machine's sound output
};

// Null with a reason when there is no terminal to use.
std::unique_ptr<FrontEnd> make_halfblock_frontend(const HalfBlockOptions& options,
                                                  std::string& error);
// The process's terminal, the hold time and escape delay from the settings
// (HOSTDOS_TERM_HOLD_MS, HOSTDOS_ESCDELAY).
std::unique_ptr<FrontEnd> make_halfblock_frontend(std::string& error);

}  // namespace host
