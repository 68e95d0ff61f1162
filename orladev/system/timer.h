// Time readers, the optional fast timer service with its sound-driver calls
// and low-priority routine, and the sound-driver jump table.
#pragma once

#include <cstdint>

// ---- time readers -----------------------------------------------------------

// What timer_read reads: the BIOS tick count, or &timer_60_low while the
// timer service is installed.
extern volatile std::uint32_t* timer_address;
extern volatile std::uint32_t timer_600_low;  // every service interrupt (~608.8/s)
extern volatile std::uint32_t timer_60_low;   // the service's 60-Hz ticks (~60.9/s)

std::uint32_t timer_read();
std::uint32_t timer_read_dos();  // the BIOS tick count
std::uint32_t timer_read_600();
std::uint32_t timer_read_60();
// Sleeps (taking input meanwhile) until timer_read() differs from `count`.
void timer_wait_change(std::uint32_t count);

// ---- timer service ----------------------------------------------------------

extern volatile std::int16_t TIMER_SOUND_ON;
extern volatile std::int16_t TIMER_NOISE_ON;
using TimerLowRoutine = void (*)();
extern volatile TimerLowRoutine TIMER_LOW_ROUTINE;
extern volatile std::int16_t TIMER_LOW_PRIORITY;
extern volatile std::int16_t TIMER_LOW_SEMAPHORE;
extern volatile std::int16_t TIMER_LOW_STACKING;
extern volatile std::int16_t TIMER_LOW_DEFERRED;

// The interval-timer divisor that timer_install sets (about 608.77 Hz).
constexpr std::uint16_t TIMER_SERVICE_DIVISOR = 1960;

void timer_install();
void timer_remove();
// Interval-timer divisor (0 means 65536, the BIOS rate).
void TIMER_SET_RATE(std::uint16_t divisor);
void TIMER_SET_SOUND_FLAG(int flag);
void TIMER_ACTIVATE_LOW_PRIORITY(TimerLowRoutine routine);
// Lowest address of the 12800-byte stack the low-priority routine runs on.
void* TIMER_GET_INTERRUPT_STACK();
// One interrupt of the service (what the timer interrupt runs).
void TIMER_INTERRUPT_8_HANDLER();
