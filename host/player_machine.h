// The machine under the intro player: the graphics front end chosen by
// HOSTDOS_VIDEO, the timer interrupt that a music driver (or the player's
// stand-in tick) hooks, the processor's flags register as the processor check
// sees it, and the game port.
//
// Interrupts are delivered in the main flow: a program that waits for one
// calls idle(), which presents the screen, takes input (keyboard interrupts
// reach the raw scan handler at once) and lets time pass on host::clock() up to
// the next timer interrupt, which it then delivers. On the virtual clock no
// time is slept, so a show of a minute runs in well under a second.
#pragma once

#include <cstdint>
#include <string>

#include "host/clock.h"
#include "host/settings.h"

namespace host::player_machine {

// ---- Front end -------------------------------------------------------------

// HOSTDOS_VIDEO values: "sdl", "term", "png:DIR", "video:FILE", "none". Empty
// means the default: sdl where a display is available, else term on a
// terminal, else none.
// (kDefault is resolved by video_choice and never chosen.)
using Video = settings::Video;
struct VideoChoice {
  Video video = Video::kNone;
  std::string png_dir;     // for kPng
  std::string video_file;  // for kVideoFile
};
// The front end a HOSTDOS_VIDEO setting names, the default resolved.
VideoChoice video_choice(const settings::VideoSetting& setting);
// Parses a HOSTDOS_VIDEO value; false (with a reason) when it is not one of the above.
bool parse_video(const std::string& value, VideoChoice& choice, std::string& error);
// Brings up the chosen front end: png, video and none run on the virtual
// clock, sdl and term on the real clock. Falls back to term, then none, when
// sdl cannot start (a note goes to standard error). False with a reason when nothing can start.
bool start_frontend(const VideoChoice& choice, std::string& error);
// Starts the front end HOSTDOS_VIDEO names (settings::current(); a value not
// understood was reported there and gives the default).
bool start_frontend_from_environment(std::string& error);
// Gives the display back (terminal modes, window). Safe to call twice.
void stop_frontend();
// After stop_frontend(): when the machine is in a text mode, prints what the
// text screen shows (up to its last non-blank line) on standard output, as the
// DOS console would keep it after the program ends.
void print_text_screen();

// ---- Timer interrupt ---------------------------------------------------------

using TimerHandler = void (*)();
// Programs the machine's timer chip (host/timer_chip.h) to `rate_hz` (1 to
// 1000) and connects `handler` to its interrupt. Interrupt k falls at the
// first clock time at or after k / rate seconds, counted from clock time 0, so
// a 70 Hz timer keeps step with tick_number().
void hook_timer(TimerHandler handler, unsigned rate_hz);
void unhook_timer();
bool timer_hooked();
// Waits for interrupts: presents the screen, takes input and lets time pass to
// the next timer interrupt, then delivers every one that is due. Returns at
// once after input when no timer is hooked and time reached one 70th of a second.
void idle();

// 70 Hz ticks since clock time 0 (the headless picture writer names its files by it).
std::uint64_t tick_number(Micros t);
Micros tick_time(std::uint64_t tick);

// ---- Game port (201h) ------------------------------------------------------------

// Without a joystick the port reads FFh: the axis bits never drop and the
// buttons (bits 4 and 5, 0 while pressed) read released.
void game_port_out(std::uint8_t value);
std::uint8_t game_port_in();
void set_game_port(std::uint8_t value);  // tests: what the port reads

// Everything back to its start state (tests): no timer, 80486, no joystick.
void reset();

}  // namespace host::player_machine
