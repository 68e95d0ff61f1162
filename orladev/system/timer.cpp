#include "orladev/system/timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/clock.h"
#include "host/frontend.h"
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

constexpr std::uint64_t kPitHz = 1193182;
constexpr int kSixtyHzDivider = 5;  // even interrupts per 60-Hz tick
constexpr int kBiosDivider = 3;     // 60-Hz ticks per BIOS tick

alignas(16) std::uint8_t interrupt_stack[TIMER_INTERRUPT_STACK_SIZE];

// The service's state. `irq` stands for "interrupts disabled": the handler
// holds it except while the low-priority routine runs, and the main flow
// takes it where the service's state must change in one piece.
struct Service {
  std::mutex irq;
  std::atomic<bool> installed{false};
  std::uint16_t divisor = 0;
  host::Micros base = 0;        // when the current rate started
  std::uint64_t delivered = 0;  // interrupts delivered since `base`
  int divider_60 = 1;
  int divider_bios = 1;

  // The BIOS clock as the kit reads it: host ticks plus what the service
  // made it gain; while installed, the count at install plus the passes.
  std::uint32_t bios_skew = 0;
  std::uint32_t bios_at_install = 0;
  std::atomic<std::uint32_t> bios_passes{0};

  // Real clock: the interrupt thread and the low-priority thread.
  std::thread interrupts;
  std::thread low_priority;
  std::atomic<bool> threads_running{false};
  std::condition_variable wake;      // interrupt thread: stop or rate change
  std::condition_variable low_wake;  // low-priority thread: run or stop
  bool low_run = false;
  bool stop = false;

  ~Service() { stop_threads(); }

  void stop_threads() {
    {
      std::lock_guard<std::mutex> lock(irq);
      stop = true;
    }
    wake.notify_all();
    low_wake.notify_all();
    if (interrupts.joinable()) interrupts.join();
    if (low_priority.joinable()) low_priority.join();
    threads_running = false;
    stop = false;
  }

  // Time of interrupt number `n` (1-based) since `base`.
  host::Micros due(std::uint64_t n) const {
    const std::uint64_t period = divisor == 0 ? 65536 : divisor;
    return base + (n * period * 1000000 + kPitHz - 1) / kPitHz;
  }
};

Service& service() {
  static Service s;
  return s;
}

bool threaded() {
  return service().threads_running.load();
}

// Delivers every interrupt that has fallen due by now (virtual clock, or the
// interrupt thread on the real clock). A handler that reads the timer again
// (the low-priority routine) delivers what falls due meanwhile from inside.
void catch_up() {
  Service& s = service();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.irq);
      if (!s.installed || s.due(s.delivered + 1) > host::clock().now()) return;
      ++s.delivered;
    }
    TIMER_INTERRUPT_8_HANDLER();
  }
}

void catch_up_if_virtual() {
  if (service().installed && !threaded()) catch_up();
}

void interrupt_thread() {
  Service& s = service();
  std::unique_lock<std::mutex> lock(s.irq);
  while (!s.stop) {
    const host::Micros next = s.due(s.delivered + 1);
    const host::Micros now = host::clock().now();
    if (next > now) {
      s.wake.wait_for(lock, std::chrono::microseconds(next - now));
      continue;
    }
    lock.unlock();
    catch_up();
    lock.lock();
  }
}

void low_priority_thread() {
  Service& s = service();
  std::unique_lock<std::mutex> lock(s.irq);
  for (;;) {
    s.low_wake.wait(lock, [&] { return s.low_run || s.stop; });
    if (s.stop) return;
    s.low_run = false;
    const TimerLowRoutine routine = TIMER_LOW_ROUTINE.load();
    lock.unlock();
    if (routine != nullptr) routine();
    lock.lock();
    TIMER_LOW_SEMAPHORE = 0;
  }
}

// The previous interrupt 8 handler: the BIOS clock gets its tick.
void pass_to_bios(Service& s) {
  s.divider_bios = kBiosDivider;
  ++s.bios_passes;
}

}  // namespace

std::uint32_t timer_read_dos() {
  catch_up_if_virtual();
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.irq);
  if (s.installed) return s.bios_at_install + s.bios_passes.load();
  return host::bios_ticks() + s.bios_skew;
}

std::uint32_t timer_read() {
  catch_up_if_virtual();
  const std::atomic<std::uint32_t>* address = timer_address;
  if (address == nullptr) return timer_read_dos();
  return address->load();
}

std::uint32_t timer_read_600() {
  catch_up_if_virtual();
  return timer_600_low.load();
}

std::uint32_t timer_read_60() {
  catch_up_if_virtual();
  return timer_60_low.load();
}

std::uint32_t timer_bios_passes() {
  return service().bios_passes.load();
}

void timer_wait_change(std::uint32_t count) {
  Service& s = service();
  while (timer_read() == count) {
    host::Micros deadline = 0;
    {
      std::lock_guard<std::mutex> lock(s.irq);
      deadline =
          s.installed ? s.due(s.delivered + 1) : host::bios_tick_time(host::bios_ticks() + 1);
    }
    // The interrupt thread may be a moment late with an interrupt that is due.
    const host::Micros now = host::clock().now();
    if (deadline <= now) deadline = now + 200;
    host::wait_until(deadline);
  }
}

void timer_install() {
  Service& s = service();
  {
    std::lock_guard<std::mutex> lock(s.irq);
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
  }
  TIMER_SET_RATE(TIMER_SERVICE_DIVISOR);
  {
    std::lock_guard<std::mutex> lock(s.irq);
    s.installed = true;
  }
  timer_address = &timer_60_low;
  if (!host::clock().is_virtual() && !threaded()) {
    s.threads_running = true;
    s.interrupts = std::thread(interrupt_thread);
    s.low_priority = std::thread(low_priority_thread);
  }
}

void timer_remove() {
  Service& s = service();
  if (!s.installed) return;
  catch_up_if_virtual();  // what fell due until now still happens
  s.stop_threads();
  {
    std::lock_guard<std::mutex> lock(s.irq);
    s.installed = false;
    s.bios_skew = s.bios_at_install + s.bios_passes.load() - host::bios_ticks();
  }
  TIMER_SET_RATE(0);
  timer_address = nullptr;
}

void TIMER_SET_RATE(std::uint16_t divisor) {
  Service& s = service();
  {
    std::lock_guard<std::mutex> lock(s.irq);
    s.divisor = divisor;
    s.base = host::clock().now();
    s.delivered = 0;
  }
  s.wake.notify_all();
}

void TIMER_SET_SOUND_FLAG(int flag) {
  TIMER_SOUND_ON = static_cast<std::int16_t>(flag);
  TIMER_NOISE_ON = 0;
}

void TIMER_ACTIVATE_LOW_PRIORITY(TimerLowRoutine routine) {
  Service& s = service();
  std::lock_guard<std::mutex> lock(s.irq);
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
  std::unique_lock<std::mutex> lock(s.irq);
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
    if (threaded()) {
      s.low_run = true;
      lock.unlock();
      s.low_wake.notify_one();
      return;
    }
    // One thread (virtual clock): the routine runs here with interrupts
    // enabled; what falls due while it runs is delivered from inside it.
    const TimerLowRoutine routine = TIMER_LOW_ROUTINE.load();
    lock.unlock();
    if (routine != nullptr) routine();
    lock.lock();
    TIMER_LOW_SEMAPHORE = 0;
    return;
  }

  if (--s.divider_bios != 0) return;
  pass_to_bios(s);
}
