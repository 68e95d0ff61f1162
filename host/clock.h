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

// BIOS time of day: 1,193,180 / 65,536 ticks a second (about 18.2065).
std::uint32_t bios_ticks();
// The first clock time at which bios_ticks() reaches `tick`.
Micros bios_tick_time(std::uint32_t tick);

}  // namespace host
