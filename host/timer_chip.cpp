#include "host/timer_chip.h"

namespace host::timer_chip {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1000000;

struct Chip {
  Handler handler = nullptr;
  Rate rate = divisor_rate(0);
  Micros origin = 0;
  std::uint64_t next = 1;  // number of the next interrupt on the grid
  bool masked = false;     // a handler runs with interrupts disabled
};

Chip g_chip;

// Time of interrupt `k` on the grid.
Micros due_time(std::uint64_t k) {
  const Rate r = g_chip.rate;
  const std::uint64_t scale = r.per * kMicrosPerSecond;
  return g_chip.origin + (k * scale + r.per_second - 1) / r.per_second;
}

// Number of the last interrupt due at or before `t`.
std::uint64_t last_due_at(Micros t) {
  if (t < g_chip.origin) return 0;
  const Rate r = g_chip.rate;
  return (t - g_chip.origin) * r.per_second / (r.per * kMicrosPerSecond);
}

}  // namespace

Rate divisor_rate(std::uint16_t divisor) {
  return Rate{kInputHz, divisor == 0 ? 65536U : divisor};
}

void program(Rate rate, Micros origin) {
  if (rate.per_second == 0) rate.per_second = 1;
  if (rate.per == 0) rate.per = 1;
  g_chip.rate = rate;
  g_chip.origin = origin;
  g_chip.next = last_due_at(clock().now()) + 1;
}

void connect(Handler handler) {
  g_chip.handler = handler;
}

bool connected() {
  return g_chip.handler != nullptr;
}

Micros next_due() {
  return g_chip.handler == nullptr ? 0 : due_time(g_chip.next);
}

int deliver_due(int max_burst) {
  int delivered = 0;
  while (g_chip.handler != nullptr && !g_chip.masked && due_time(g_chip.next) <= clock().now()) {
    if (max_burst > 0 && delivered == max_burst) {
      g_chip.next = last_due_at(clock().now()) + 1;
      break;
    }
    // The count moves first: an interrupt delivered from inside the handler
    // (which enabled them) is the next one.
    ++g_chip.next;
    ++delivered;
    g_chip.masked = true;
    g_chip.handler();
    g_chip.masked = false;
  }
  return delivered;
}

InterruptsEnabled::InterruptsEnabled() : was_masked_(g_chip.masked) {
  g_chip.masked = false;
}

InterruptsEnabled::~InterruptsEnabled() {
  g_chip.masked = was_masked_;
}

void reset() {
  g_chip = Chip{};
}

}  // namespace host::timer_chip
