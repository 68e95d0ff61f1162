// The machine's sense of time: real, or virtual for tests and headless runs.
// Every wait in the kit goes through here, so a virtual run never sleeps and
// is deterministic.
#pragma once

#include <cstdint>

namespace host {

using Micros = std::uint64_t;  // microseconds since the machine started

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros now() = 0;
  // Real clock: sleeps until `t`. Virtual clock: jumps to `t` at once (never backwards).
  virtual void sleep_until(Micros t) = 0;
  virtual bool is_virtual() const = 0;
};

Clock& clock();
void use_real_clock();
void use_virtual_clock();  // starts at 0
// Virtual clock only: moves time forward by `us` (tests).
void advance_clock(Micros us);

// While a program merely waits for a program it started, its time is the
// child's real time: the waiting loop hands each stretch of real time it
// waited to pass_child_time(), which moves the virtual clock on by that much
// (the real clock needs no help). child_time() is the virtual time that
// passed so, since use_virtual_clock(): the headless front end does not
// count it as time spent waiting for input.
void pass_child_time(Micros us);
Micros child_time();

// BIOS time of day: 1,193,180 / 65,536 ticks a second (about 18.2065).
std::uint32_t bios_ticks();
// The first clock time at which bios_ticks() reaches `tick`.
Micros bios_tick_time(std::uint32_t tick);

}  // namespace host
