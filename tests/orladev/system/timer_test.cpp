// Time readers and the timer service on the virtual clock: interrupts are
// delivered at their exact times whenever the timer is read or waited on.
#include "orladev/system/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "orladev/system/sound.h"
#include "tests/orladev/library_state.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    host::advance_clock(123456);
  }
  void TearDown() override {
    TIMER_ACTIVATE_LOW_PRIORITY(nullptr);
    timer_remove();
  }
  // Interrupts at divisor 1960 that have fallen due `us` after the rate started.
  static std::uint32_t interrupts_in(host::Micros us) {
    return static_cast<std::uint32_t>(us * 1193182ull / (1960ull * 1000000));
  }
};

TEST_F(TimerTest, BeforeInstallEveryReaderFollowsTheBiosClock) {
  EXPECT_EQ(timer_address, nullptr);
  EXPECT_EQ(timer_read(), timer_read_dos());
  const std::uint32_t t = timer_read();
  host::advance_clock(host::bios_tick_time(host::bios_ticks() + 5) - host::clock().now());
  EXPECT_EQ(timer_read(), t + 5);
  EXPECT_EQ(timer_read_dos(), t + 5);
}

TEST_F(TimerTest, ThirtyInterruptsMakeThreeSixtyHzTicksAndOneBiosTick) {
  timer_install();
  EXPECT_EQ(timer_address, &timer_60_low);
  const std::uint32_t bios = timer_read_dos();
  for (int i = 0; i < 30; ++i) TIMER_INTERRUPT_8_HANDLER();
  EXPECT_EQ(timer_read_600(), 30u);
  EXPECT_EQ(timer_read_60(), 3u);
  EXPECT_EQ(timer_read(), 3u);
  EXPECT_EQ(timer_bios_passes(), 1u);
  EXPECT_EQ(timer_read_dos(), bios + 1);
  // Every third 60-Hz tick after that: ticks 4 and 7 (interrupts 32 and 62).
  for (int i = 30; i < 62; ++i) TIMER_INTERRUPT_8_HANDLER();
  EXPECT_EQ(timer_bios_passes(), 3u);
}

TEST_F(TimerTest, TheServiceRunsAtTheDivisorsRateOnTheVirtualClock) {
  timer_install();
  host::advance_clock(1000000);
  const std::uint32_t n = interrupts_in(1000000);
  EXPECT_EQ(n, 608u);
  EXPECT_EQ(timer_read_600(), n);
  EXPECT_EQ(timer_read_60(), (n - 2) / 10 + 1);  // ticks at interrupts 2, 12, 22 ...
  EXPECT_EQ(timer_bios_passes(), ((n - 2) / 10) / 3 + 1);
  // Ten more seconds: the DOS clock gains on real time (about 20.3 a second
  // instead of 18.2).
  host::advance_clock(10000000);
  timer_remove();
  const std::uint32_t passes = timer_bios_passes();
  EXPECT_GE(passes, 223u);
  EXPECT_LE(passes, 224u);
  EXPECT_EQ(timer_address, nullptr);
  const std::uint32_t dos = timer_read_dos();
  EXPECT_GT(dos, host::bios_ticks() + 15) << "the gain stays after removal";
  EXPECT_EQ(timer_read(), dos);
}

TEST_F(TimerTest, WaitingForTheNextTickSleepsExactlyToIt) {
  const std::uint32_t t = timer_read();
  timer_wait_change(t);
  EXPECT_EQ(timer_read(), t + 1);
  EXPECT_EQ(host::clock().now(), host::bios_tick_time(host::bios_ticks()));

  timer_install();
  const host::Micros start = host::clock().now();
  timer_wait_change(timer_read());
  EXPECT_EQ(timer_read(), 1u);
  // The first 60-Hz tick comes with the second interrupt.
  EXPECT_EQ(host::clock().now(), start + (2ull * 1960 * 1000000 + 1193181) / 1193182);
}

TEST_F(TimerTest, SoundFlagCallsTheManagerWhichSwitchesNoise) {
  static int manager_calls = 0;
  static int noise_calls = 0;
  manager_calls = noise_calls = 0;
  SOUND_JUMP_TABLE[SOUND_ENTRY_MANAGER] = [](int) -> int {
    ++manager_calls;
    if (manager_calls == 2) return 1;
    if (manager_calls == 4) return -1;
    return 0;
  };
  SOUND_JUMP_TABLE[SOUND_ENTRY_NOISE] = [](int) -> int { return ++noise_calls; };
  timer_install();
  TIMER_SET_SOUND_FLAG(1);
  for (int i = 0; i < 10; ++i) TIMER_INTERRUPT_8_HANDLER();  // 60-Hz tick 1 (interrupt 2)
  EXPECT_EQ(manager_calls, 1);
  EXPECT_EQ(TIMER_NOISE_ON.load(), 0);
  TIMER_INTERRUPT_8_HANDLER();
  TIMER_INTERRUPT_8_HANDLER();  // tick 2: noise on
  EXPECT_EQ(TIMER_NOISE_ON.load(), -1);
  EXPECT_EQ(noise_calls, 0);
  for (int i = 0; i < 10; ++i) TIMER_INTERRUPT_8_HANDLER();  // tick 3; noise on every even one
  EXPECT_EQ(noise_calls, 5);
  for (int i = 0; i < 10; ++i) TIMER_INTERRUPT_8_HANDLER();  // tick 4: noise off after its call
  EXPECT_EQ(TIMER_NOISE_ON.load(), 0);
  EXPECT_EQ(noise_calls, 10);
  TIMER_SET_SOUND_FLAG(0);
  for (int i = 0; i < 20; ++i) TIMER_INTERRUPT_8_HANDLER();
  EXPECT_EQ(manager_calls, 4);
}

// The low-priority routine: runs at 60 Hz, never twice at once; ticks that
// find it running are counted; BIOS ticks due meanwhile are passed on later.
int low_calls = 0;
int low_depth = 0;
int low_max_depth = 0;
host::Micros low_busy_for = 0;

void low_routine() {
  ++low_calls;
  ++low_depth;
  if (low_depth > low_max_depth) low_max_depth = low_depth;
  if (low_busy_for != 0) {
    // Work that takes a while: time passes and the timer is read meanwhile,
    // so interrupts arrive while the routine runs.
    host::advance_clock(low_busy_for);
    timer_read();
  }
  --low_depth;
}

TEST_F(TimerTest, LowPriorityRoutineRunsAtSixtyHzAndIsNeverReentered) {
  low_calls = low_depth = low_max_depth = 0;
  low_busy_for = 0;
  timer_install();
  TIMER_ACTIVATE_LOW_PRIORITY(low_routine);
  EXPECT_NE(TIMER_LOW_PRIORITY.load(), 0);
  for (int i = 0; i < 30; ++i) TIMER_INTERRUPT_8_HANDLER();
  EXPECT_EQ(low_calls, 3);
  EXPECT_EQ(TIMER_LOW_STACKING.load(), 0);
  EXPECT_EQ(TIMER_LOW_SEMAPHORE.load(), 0);
  EXPECT_EQ(timer_bios_passes(), 1u) << "the first BIOS tick was deferred, not lost";

  // 40 ms of work per call: about two more 60-Hz ticks fall due inside.
  low_busy_for = 40000;
  const std::uint32_t ticks = timer_read_60();
  host::advance_clock(20000);
  timer_read();
  EXPECT_EQ(low_max_depth, 1);
  EXPECT_GT(TIMER_LOW_STACKING.load(), 0);
  EXPECT_GT(timer_read_60(), ticks + 2) << "interrupts go on while the routine runs";
  EXPECT_EQ(TIMER_LOW_SEMAPHORE.load(), 0);

  low_busy_for = 0;
  TIMER_ACTIVATE_LOW_PRIORITY(nullptr);
  EXPECT_EQ(TIMER_LOW_PRIORITY.load(), 0);
  EXPECT_EQ(TIMER_LOW_STACKING.load(), 0);
  const int calls = low_calls;
  host::advance_clock(100000);
  timer_read();
  EXPECT_EQ(low_calls, calls);
}

TEST_F(TimerTest, BiosTicksKeepTheirRateWithALowPriorityRoutine) {
  low_calls = 0;
  low_busy_for = 0;
  timer_install();
  TIMER_ACTIVATE_LOW_PRIORITY(low_routine);
  host::advance_clock(1000000);
  const std::uint32_t ticks = timer_read_60();
  EXPECT_EQ(static_cast<std::uint32_t>(low_calls), ticks);
  const std::uint32_t passes = timer_bios_passes();
  EXPECT_GE(passes, ticks / 3);
  EXPECT_LE(passes, ticks / 3 + 1);
}

}  // namespace
