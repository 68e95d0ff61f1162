// Time readers, the optional fast timer service with its sound-driver calls
// and low-priority routine.
//
// By default every reader follows the BIOS clock (about 18.2 ticks a second).
// timer_install starts the service: the interval timer runs at divisor 1960
// (about 608.8 interrupts a second), TIMER_INTERRUPT_8_HANDLER runs on every
// interrupt, and timer_read follows the service's 60-Hz count. The service
// programs the machine's timer chip (host/timer_chip.h) as it would program
// the hardware; the chip delivers the interrupts in order and at their exact
// times whenever the program reads or waits on the timer, on the real clock
// as on the virtual one. The low-priority routine runs inside the interrupt
// with interrupts enabled, so those that fall due while it works are
// delivered from inside it.
#pragma once

#include <atomic>
#include <cstdint>

// ---- time readers -----------------------------------------------------------

// What timer_read reads: null for the BIOS tick count, &timer_60_low while
// the timer service is installed.
extern const std::atomic<std::uint32_t>* timer_address;
extern std::atomic<std::uint32_t> timer_600_low;  // every service interrupt (~608.8/s)
extern std::atomic<std::uint32_t> timer_60_low;   // the service's 60-Hz ticks (~60.9/s)

std::uint32_t timer_read();
// The BIOS tick count. While the service is installed the BIOS clock only
// moves when the service passes it a tick (about 20.3 a second), so it gains
// on real time as it did under DOS.
std::uint32_t timer_read_dos();
std::uint32_t timer_read_600();
std::uint32_t timer_read_60();
// Sleeps (taking input meanwhile) until timer_read() differs from `count`.
void timer_wait_change(std::uint32_t count);

// ---- timer service ----------------------------------------------------------

extern std::atomic<std::int16_t> TIMER_SOUND_ON;  // call sound_manager at 60 Hz
extern std::atomic<std::int16_t> TIMER_NOISE_ON;  // call SOUND_MAKE_NOISE at ~304 Hz
using TimerLowRoutine = void (*)();
extern std::atomic<TimerLowRoutine> TIMER_LOW_ROUTINE;
extern std::atomic<std::int16_t> TIMER_LOW_PRIORITY;   // non-zero: a routine is set
extern std::atomic<std::int16_t> TIMER_LOW_SEMAPHORE;  // 1 while the routine runs
extern std::atomic<std::int16_t> TIMER_LOW_STACKING;   // 60-Hz ticks that found it running
extern std::atomic<std::int16_t>
    TIMER_LOW_DEFERRED;  // -1: a BIOS tick waits for the next interrupt

// The interval-timer divisor of the service (1193182 / 1960 = about 608.77 Hz).
inline constexpr std::uint16_t TIMER_SERVICE_DIVISOR = 1960;
inline constexpr int TIMER_INTERRUPT_STACK_SIZE = 12800;

void timer_install();
void timer_remove();
// Interval-timer divisor (0 means 65536, the BIOS rate). While the service is
// installed its interrupts follow the new rate from now on.
void TIMER_SET_RATE(std::uint16_t divisor);
void TIMER_SET_SOUND_FLAG(int flag);
// Sets the routine run at 60 Hz with interrupts enabled; null stops it.
void TIMER_ACTIVATE_LOW_PRIORITY(TimerLowRoutine routine);
// Lowest address of the low-priority stack (12800 bytes).
void* TIMER_GET_INTERRUPT_STACK();
// One interrupt of the service.
void TIMER_INTERRUPT_8_HANDLER();
// How many BIOS clock ticks the service has passed on since timer_install.
std::uint32_t timer_bios_passes();
