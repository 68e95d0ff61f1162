// One terminal taken over by a front end, and given back as it was found on
// every way out; and the keys read from it. Both terminal front ends use it:
// the text screen (terminal.h, drawn through curses) and the player's
// graphics screen (terminal_player.h, drawn byte by byte).
//
// Taking the terminal (one at a time in a process):
// - begin() saves the terminal's modes before anything changes them and puts
//   handlers on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT and the faults
//   (SIGSEGV, SIGBUS, SIGFPE, SIGILL), and once per process an exit handler.
//   A handler gives the terminal back, puts the action that was in force
//   before it back and lets the signal take its course: raised again, so an
//   earlier handler (the disk changer's state file, a test's) still runs; a
//   fault from the kernel re-runs the faulting instruction instead, so a
//   sanitizer's own handler still reports where. An ending signal that the
//   process was started with ignored stays ignored.
// - arm() records the bytes that leave the program's screen (attributes,
//   cursor shown, the normal screen back); every give-back writes them.
// - taken() records the program's modes and the bytes that take the screen
//   again: Ctrl+Z gives the terminal back before the process stops and takes
//   it again when it continues (continued() then asks for a whole redraw).
//   A resize (SIGWINCH) and the continue wake the key reader.
// - hold_stdout(): the program's standard output goes to a file while the
//   screen is drawn and is written out after the give-back.
// - end() gives the terminal back on the normal way out and takes the signal
//   handlers away again where no one has put others over them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/frontend/key_typer.h"
#include "host/frontend/terminal_input.h"

namespace host {

namespace terminal_session {

// The terminal a front end draws on and reads keys from.
struct Terminal {
  int tty_fd = -1;         // output (and input when in_fd is the same); ours, close-on-exec
  int in_fd = -1;          // input (not ours to close unless it is tty_fd)
  bool is_stdout = false;  // fd 1 is the terminal drawn on
};
// A caller's terminal (`in_fd` and `out_fd` both set: a pseudo-terminal in
// tests), else standard input and output when both are one, else /dev/tty.
// tty_fd -1 with a reason in `error` when there is none.
Terminal find(int in_fd, int out_fd, std::string& error);

// Saves the modes of `in_fd`; the give-backs write to and set `tty_fd`.
// False with a reason when the modes cannot be read.
bool begin(int in_fd, int tty_fd, std::string& error);
// The modes begin() saved.
const termios& saved_modes();
// No echo, no line editing, CR and Ctrl+S/Ctrl+Q/Ctrl+V as keys, a read
// returns what is there; Ctrl+C and Ctrl+\ still raise their signals (the
// handlers give the terminal back). For front ends that set no modes of their own.
void set_program_modes();
void arm(std::string_view leave);
void taken(std::string_view take_again);
void hold_stdout();
void end();
bool active();

// Set by SIGWINCH; resized() takes the flag.
bool resize_pending();
bool resized();
// Set when the process continues after Ctrl+Z; continued() takes the flag.
bool continued();
// Readable after a resize or a continue (-1 when there is none).
int wake_fd();
// How often the terminal was given back on a signal's path (Ctrl+Z, an
// ending signal) since the program started. A thread that writes to the
// terminal stops writing what it is in the middle of when the count moves,
// so that the rest of a picture never lands on the user's screen.
std::uint64_t give_backs();

}  // namespace terminal_session

// Gives the terminal back using only async-signal-safe calls: the saved modes,
// the bytes recorded by arm(), the held standard output. Does nothing when no
// terminal is taken.
void terminal_emergency_restore();

// Keys and mouse reports from the terminal: what is read is parsed
// (terminal_input.h), a lone Esc counts after the escape delay, keys are typed
// into the machine through a KeyTyper.
class TerminalKeyReader {
 public:
  TerminalKeyReader(int escape_delay_ms, Micros hold)
      : escape_delay_ms_(escape_delay_ms), typer_(hold) {}
  void set_input(int in_fd) { in_fd_ = in_fd; }
  // A key typed in the terminal: F12 calls the disk-change handler where one
  // is set (host/frontend.h); every other key goes to the machine.
  void type(keyboard::KeyWord key);

  // Takes input into `deliver` until some comes or host::clock() reaches
  // `deadline`, waiting at most until then (on a virtual clock: moving it).
  // After every wake-up `redraw` is asked; true when it has drawn the screen
  // anew, which goes on waiting. The terminal's replies to queries are kept
  // for take_replies() instead, and end the wait as input does.
  void pump(Micros deadline, const std::function<void(const TerminalEvent&)>& deliver,
            const std::function<bool()>& redraw);
  // The replies that came since the last call, oldest first.
  std::vector<TerminalEvent> take_replies() { return std::exchange(replies_, {}); }

 private:
  int read_input(int timeout_ms);

  int in_fd_ = -1;
  int escape_delay_ms_;
  TerminalInput input_;
  std::vector<TerminalEvent> replies_;
  Micros last_byte_time_ = 0;
  bool input_closed_ = false;
  keys::KeyTyper typer_;
};

}  // namespace host
