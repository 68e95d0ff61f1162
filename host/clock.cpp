#include "host/clock.h"

#include <chrono>
#include <thread>

namespace host {
namespace {

constexpr std::uint64_t kPitHz = 1193180;
constexpr std::uint64_t kTickDivisor = 65536;

class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  Micros now() override {
    return static_cast<Micros>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
  }
  void sleep_until(Micros t) override {
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(t));
  }
  bool is_virtual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_;
};

class VirtualClock final : public Clock {
 public:
  Micros now() override { return now_; }
  void sleep_until(Micros t) override {
    if (t > now_) now_ = t;
  }
  bool is_virtual() const override { return true; }
  void advance(Micros us) { now_ += us; }

 private:
  Micros now_ = 0;
};

RealClock g_real;
VirtualClock g_virtual;
Clock* g_clock = &g_real;
Micros g_child_time = 0;

}  // namespace

Clock& clock() {
  return *g_clock;
}
void use_real_clock() {
  g_clock = &g_real;
}
void use_virtual_clock() {
  g_virtual = VirtualClock{};
  g_clock = &g_virtual;
  g_child_time = 0;
}
void advance_clock(Micros us) {
  if (g_clock == &g_virtual) g_virtual.advance(us);
}
void pass_child_time(Micros us) {
  if (g_clock != &g_virtual) return;
  g_virtual.advance(us);
  g_child_time += us;
}
Micros child_time() {
  return g_child_time;
}

std::uint32_t bios_ticks() {
  return static_cast<std::uint32_t>(clock().now() * kPitHz / (kTickDivisor * 1000000));
}

Micros bios_tick_time(std::uint32_t tick) {
  // Smallest t with t * kPitHz / (65536 * 1e6) >= tick.
  const std::uint64_t num = static_cast<std::uint64_t>(tick) * kTickDivisor * 1000000;
  return (num + kPitHz - 1) / kPitHz;
}

}  // namespace host
