// Channel 0 of the interval timer and its interrupt (IRQ 0, INT 8): the one
// source of timer interrupts in the machine, for the library's timer service
// and the player's music drivers alike.
//
// Interrupts are delivered in the program's own flow, never from another
// thread: whenever the program reads the time or waits (deliver_due), every
// interrupt that has fallen due runs, in order, each at its exact place on the
// rate's grid. On the virtual clock that makes a run deterministic; on the
// real clock the counts a handler keeps are right at every read, as they
// would be if the interrupts had come on their own.
//
// While a handler runs, interrupts are disabled, as the processor does on
// entry; a handler that enables them (InterruptsEnabled) for part of its work
// has the ones that fall due meanwhile delivered inside it when that work
// reads the time.
#pragma once

#include <cstdint>

#include "host/clock.h"

namespace host::timer_chip {

using Handler = void (*)();

// Interrupts a second as a fraction: the chip's input clock over its divisor
// (1193182 / divisor), or a plain rate (70 / 1).
struct Rate {
  std::uint64_t per_second = 0;  // numerator
  std::uint64_t per = 1;         // denominator
};

inline constexpr std::uint64_t kInputHz = 1193182;
// The chip's rate for a divisor (0 stands for 65536, the BIOS rate).
Rate divisor_rate(std::uint16_t divisor);

// Programs the rate. Interrupt k falls due at `origin` + k periods (rounded up
// to the microsecond); the first one delivered is the first due after now.
// `origin` is now for a chip reprogrammed now, 0 for a grid that counts from
// power-on (the player's ticks, which its pictures are numbered by).
void program(Rate rate, Micros origin);
// The handler of IRQ 0; null leaves the interrupt unconnected (nothing runs).
void connect(Handler handler);
bool connected();

// When the next interrupt falls due; 0 while nothing is connected.
Micros next_due();
// Runs every interrupt due by now, in order. After `max_burst` of them (0: no
// limit) the rest are dropped and the grid goes on from now: a machine that
// stalled for seconds does not make them up in one burst. Returns how many ran.
int deliver_due(int max_burst = 0);

// Within a handler: interrupts are let in (STI) for the life of the object
// and the flag is put back as it was when it ends, as the handler's return
// would. A handler called directly, not by the chip, leaves the flag alone.
class InterruptsEnabled {
 public:
  InterruptsEnabled();
  ~InterruptsEnabled();
  InterruptsEnabled(const InterruptsEnabled&) = delete;
  InterruptsEnabled& operator=(const InterruptsEnabled&) = delete;

 private:
  bool was_masked_;
};

// Power-on state: nothing connected, the BIOS rate from time 0.
void reset();

}  // namespace host::timer_chip
