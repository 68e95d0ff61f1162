// The machine under the text-mode programs (the installers): the front end
// chosen by the environment, the clock that goes with it, and the terminal
// given back on every way out.
//
//   HOSTDOS_VIDEO     "term" (the default when a terminal is at hand: standard
//                     input, standard output or /dev/tty; output piped away
//                     still draws there) or "none" (the default without any
//                     terminal, with a line saying so): headless, virtual clock.
//   HOSTDOS_KEYS      headless only: the key script (see host/frontend/key_script.h).
//   HOSTDOS_SNAPSHOT  headless only: file that receives the final text screen.
//   HOSTDOS_IDLE      headless only: seconds of virtual time the program may wait
//                     for input after the script is used up (default 3600).
//   HOSTDOS_ESCDELAY  terminal only: Esc delay in milliseconds (default 25).
//   HOSTDOS_ASCII     terminal only: 1 draws box drawing as + - | and other glyphs in ASCII.
//   HOSTDOS_MOUSE     0 (or off/no): no mouse driver.
// (Their forms and defaults: host/settings.h.)
#pragma once

#include <string>

#include "host/settings.h"

namespace host {

struct TextMachineSettings : settings::FrontEndSettings {
  enum class Video { kTerm, kNone };
  Video video = Video::kNone;
};

// The text machine's part of the settings (host/settings.h). A front end this
// program does not have (sdl, png:DIR, video:FILE) gives way to the default,
// with `warning` the line that says so (else empty). `terminal_at_hand` picks
// the default front end; without a terminal the default is headless, and
// `warning` says so.
TextMachineSettings text_machine_settings(const settings::Settings& from, bool terminal_at_hand,
                                          std::string& warning);

// Is there a terminal to draw on: `in_fd` or `out_fd` is one, or `tty_path`
// (normally /dev/tty, the controlling terminal) opens?
bool terminal_at_hand(int in_fd, int out_fd, const char* tty_path);

// Starts the machine as the settings say: front end, clock, mouse driver,
// handlers that give the terminal back on exit() and on fatal signals, and
// the "next disk" key (F12) on drive A's disk changer when no other handler is
// set. False with a reason when the front end cannot start.
bool start_text_machine(const TextMachineSettings& settings, std::string& error);

// For a program's main(): takes the settings loaded (settings::current()) and
// starts; on failure prints
// the reason on standard error and ends the program with status 2.
void start_text_machine(int argc, char** argv);

// Gives the display back (the headless front end writes its snapshot). Safe to
// call more than once; it also runs at exit.
void stop_text_machine();

}  // namespace host
