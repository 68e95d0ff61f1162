// A front end shows the machine (text cells or the VGA screen) and feeds it
// input (keys, mouse). Terminal, SDL window and headless front ends implement
// this; the kit itself only calls the free functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/clock.h"

namespace host {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Bring the display up to date with the machine: only what changed is drawn.
  virtual void present() = 0;
  // Take waiting input into the keyboard and mouse services. When none is
  // waiting, wait for some until `deadline` on host::clock() (a virtual front
  // end moves the clock to its next scripted event or to the deadline).
  virtual void pump(Micros deadline) = 0;
  // The program only waits for a program it started. Take input the user has
  // already given (the keys the program leaves go to the child); never block.
  // A scripted user waits for the program itself to ask for input.
  virtual void pump_for_child() { pump(clock().now()); }
  // Give the display back as it was found. Called on every way out; must be
  // safe to call twice and from a signal handler's path.
  virtual void shutdown() = 0;
  // Sound card output: `count` frames of interleaved 16-bit signed stereo at
  // kAudioRate, in the order the machine made them. Front ends without sound
  // drop them.
  virtual void play_audio(const std::int16_t* frames, std::size_t count) {
    (void)frames;
    (void)count;
  }
};

// The number of the machine's 70 Hz tick that time `t` falls in: the
// picture-writing front ends name and time their pictures by it and are
// handed it by the machine that keeps the ticks.
using TickOf = std::uint64_t (*)(Micros t);

// The one sample rate of the machine's sound output (frames a second).
inline constexpr int kAudioRate = 48000;

// The front end in force: until a program picks one (and after
// set_frontend(nullptr)), one that shows nothing, takes no input and lets the
// time of a wait pass.
FrontEnd& frontend();
void set_frontend(std::unique_ptr<FrontEnd> fe);

// Shows the last picture, then gives the display back as it was found (the
// terminal's modes and screen, the window): every way out of a program
// that leaves through the front end calls this.
void give_back_display();

// Hands sound output to the front end in force (see FrontEnd::play_audio).
void play_audio(const std::int16_t* frames, std::size_t count);

// Present, then take input that is already waiting. Never blocks.
void poll();
// Present, then take input as FrontEnd::pump_for_child() does. Never blocks.
void poll_for_child();
// Present, then take input until some arrives or the clock reaches `deadline`.
void wait_input_until(Micros deadline);
// Present, then let time pass until `deadline`, taking input meanwhile.
void wait_until(Micros deadline);

// Input bookkeeping: the keyboard and mouse services call note_input() for every
// key, scan byte or pointer report they receive; waits end when the count moves.
void note_input();
std::uint64_t input_count();

// The front ends' "next disk" key (F12, which the compatible keyboard services
// never report) calls the handler set here; the DOS layer's disk changer sets it.
void set_disk_change_handler(std::function<void()> handler);
// Calls the handler, if one is set; false when none is.
bool request_disk_change();
bool disk_change_handler_set();

}  // namespace host
