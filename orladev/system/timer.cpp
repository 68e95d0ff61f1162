#include "orladev/system/timer.h"

#include "host/clock.h"
#include "host/frontend.h"
#include "host/timer_chip.h"
#include "orladev/system/sound.h"

const std::atomic<std::uint32_t>* timer_address = nullptr;
std::atomic<std::uint32_t> timer_600_low{0};
std::atomic<std::uint32_t> timer_60_low{0};

std::atomic<std::int16_t> TIMER_SOUND_ON{0};
std::atomic<std::int16_t> TIMER_NOISE_ON{0};
std::atomic<TimerLowRoutine> TIMER_LOW_ROUTINE{nullptr};
std::atomic<std::int16_t> TIMER_LOW_PRIORITY{0};
std::atomic<std::int16_t> TIMER_LOW_SEMAPHORE{0};
std::atomic<std::int16_t> TIMER_LOW_STACKING{0};
std::atomic<std::int16_t> TIMER_LOW_DEFERRED{0};

namespace {

constexpr int kSixtyHzDivider = 5;  // even interrupts per 60-Hz tick
constexpr int kBiosDivider = 3;     // 60-Hz ticks per BIOS tick

alignas(16) std::uint8_t interrupt_stack[TIMER_INTERRUPT_STACK_SIZE];

// The service's state; the timer chip (host/timer_chip) keeps the rate and
// delivers the interrupts.
struct Service {
  bool installed = false;
  int divider_60 = 1;
  int divider_bios = 1;

  // The BIOS clock as the kit reads it: host ticks plus what the service
  // made it gain; while installed, the count at install plus the passes.
  std::uint32_t bios_skew = 0;
  std::uint32_t bios_at_install = 0;
  std::atomic<std::uint32_t> bios_passes{0};
};

Service& service() {
  static Service s;
  return s;
}

// Delivers every interrupt that has fallen due by now. A handler that reads
// the timer again (the low-priority routine, which runs with interrupts
// enabled) has what falls due meanwhile delivered from inside.
void catch_up() {
  if (service().installed) host::timer_chip::deliver_due();
}

// The previous interrupt 8 handler: the BIOS clock gets its tick.
void pass_to_bios(Service& s) {
  s.divider_bios = kBiosDivider;
  ++s.bios_passes;
}

}  // namespace

std::uint32_t timer_read_dos() {
  catch_up();
  const Service& s = service();
  if (s.installed) return s.bios_at_install + s.bios_passes.load();
  return host::bios_ticks() + s.bios_skew;
}

std::uint32_t timer_read() {
  catch_up();
  const std::atomic<std::uint32_t>* address = timer_address;
  if (address == nullptr) return timer_read_dos();
  return address->load();
}

std::uint32_t timer_read_600() {
  catch_up();
  return timer_600_low.load();
}

std::uint32_t timer_read_60() {
  catch_up();
  return timer_60_low.load();
}

std::uint32_t timer_bios_passes() {
  return service().bios_passes.load();
}

void timer_wait_change(std::uint32_t count) {
  while (timer_read() == count) {
    host::wait_until(service().installed ? host::timer_chip::next_due()
                                         : host::bios_tick_time(host::bios_ticks() + 1));
  }
}

void timer_install() {
  Service& s = service();
  TIMER_SOUND_ON = 0;
  TIMER_NOISE_ON = 0;
  s.divider_60 = 1;
  s.divider_bios = 1;
  timer_60_low = 0;
  timer_600_low = 0;
  TIMER_LOW_SEMAPHORE = 0;
  // A second call while installed starts the counts again; the BIOS clock
  // goes on from where it is.
  s.bios_at_install =
      s.installed ? s.bios_at_install + s.bios_passes.load() : host::bios_ticks() + s.bios_skew;
  s.bios_passes = 0;
  TIMER_SET_RATE(TIMER_SERVICE_DIVISOR);
  host::timer_chip::connect(TIMER_INTERRUPT_8_HANDLER);
  s.installed = true;
  timer_address = &timer_60_low;
}

void timer_remove() {
  Service& s = service();
  if (!s.installed) return;
  catch_up();  // what fell due until now still happens
  host::timer_chip::connect(nullptr);
  s.installed = false;
  s.bios_skew = s.bios_at_install + s.bios_passes.load() - host::bios_ticks();
  TIMER_SET_RATE(0);
  timer_address = nullptr;
}

void TIMER_SET_RATE(std::uint16_t divisor) {
  host::timer_chip::program(host::timer_chip::divisor_rate(divisor), host::clock().now());
}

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

void* TIMER_GET_INTERRUPT_STACK() {
  return interrupt_stack;
}

void TIMER_INTERRUPT_8_HANDLER() {
  Service& s = service();
  // Half of all interrupts stop here.
  if ((++timer_600_low & 1) != 0) return;

  if (TIMER_NOISE_ON != 0) SOUND_MAKE_NOISE();

  if (--s.divider_60 != 0) {
    if (TIMER_LOW_DEFERRED != 0) {
      TIMER_LOW_DEFERRED = 0;
      pass_to_bios(s);
    }
    return;
  }

  // The 60-Hz tick.
  s.divider_60 = kSixtyHzDivider;
  if (TIMER_SOUND_ON != 0) {
    const int r = sound_manager();
    if (r > 0) TIMER_NOISE_ON = -1;
    if (r < 0) TIMER_NOISE_ON = 0;
  }
  ++timer_60_low;

  const bool run_low = TIMER_LOW_PRIORITY != 0 && TIMER_LOW_SEMAPHORE == 0;
  if (TIMER_LOW_PRIORITY != 0 && TIMER_LOW_SEMAPHORE != 0) ++TIMER_LOW_STACKING;
  if (run_low) {
    // The BIOS tick that falls due now goes on at the next interrupt.
    if (--s.divider_bios == 0) TIMER_LOW_DEFERRED = -1;
    TIMER_LOW_SEMAPHORE = 1;
    // The routine runs with interrupts enabled on its own stack; what falls
    // due while it runs is delivered from inside it.
    const TimerLowRoutine routine = TIMER_LOW_ROUTINE.load();
    if (routine != nullptr) {
      const host::timer_chip::InterruptsEnabled sti;
      routine();
    }
    TIMER_LOW_SEMAPHORE = 0;
    return;
  }

  if (--s.divider_bios != 0) return;
  pass_to_bios(s);
}
