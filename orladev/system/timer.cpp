#include "orladev/system/timer.h"

#include "host/clock.h"
#include "host/frontend.h"

namespace {
volatile std::uint32_t bios_tick_shadow = 0;
}

volatile std::uint32_t* timer_address = nullptr;
volatile std::uint32_t timer_600_low = 0;
volatile std::uint32_t timer_60_low = 0;

volatile std::int16_t TIMER_SOUND_ON = 0;
volatile std::int16_t TIMER_NOISE_ON = 0;
volatile TimerLowRoutine TIMER_LOW_ROUTINE = nullptr;
volatile std::int16_t TIMER_LOW_PRIORITY = 0;
volatile std::int16_t TIMER_LOW_SEMAPHORE = 0;
volatile std::int16_t TIMER_LOW_STACKING = 0;
volatile std::int16_t TIMER_LOW_DEFERRED = 0;

std::uint32_t timer_read_dos() { return host::bios_ticks(); }

std::uint32_t timer_read() {
  if (timer_address == nullptr || timer_address == &bios_tick_shadow) return timer_read_dos();
  return *timer_address;
}

std::uint32_t timer_read_600() { return timer_600_low; }
std::uint32_t timer_read_60() { return timer_60_low; }

void timer_wait_change(std::uint32_t count) {
  while (timer_read() == count) host::wait_until(host::bios_tick_time(host::bios_ticks() + 1));
}

void timer_install() {}
void timer_remove() {}
void TIMER_SET_RATE(std::uint16_t) {}
void TIMER_SET_SOUND_FLAG(int flag) {
  TIMER_SOUND_ON = static_cast<std::int16_t>(flag);
  TIMER_NOISE_ON = 0;
}
void TIMER_ACTIVATE_LOW_PRIORITY(TimerLowRoutine routine) {
  TIMER_LOW_ROUTINE = routine;
  TIMER_LOW_SEMAPHORE = 0;
  TIMER_LOW_STACKING = 0;
  TIMER_LOW_DEFERRED = 0;
  TIMER_LOW_PRIORITY = routine != nullptr ? -1 : 0;
}
void* TIMER_GET_INTERRUPT_STACK() { return nullptr; }
void TIMER_INTERRUPT_8_HANDLER() {}
