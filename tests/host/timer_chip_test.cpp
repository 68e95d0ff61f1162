// The timer chip on the virtual clock: where its interrupts fall, how a stall
// is not made up in a burst, and interrupts disabled inside a handler unless
// the handler enables them.
#include "host/timer_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/clock.h"
#include "tests/host/headless_machine.h"

namespace {

namespace chip = host::timer_chip;

std::vector<host::Micros> g_seen;  // clock time of each delivered interrupt
void record() {
  g_seen.push_back(host::clock().now());
}

class TimerChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::power_on_headless();
    g_seen.clear();
  }
  void TearDown() override { chip::reset(); }
};

TEST_F(TimerChipTest, InterruptsFallOnTheGridOfTheRateFromItsOrigin) {
  struct Case {
    chip::Rate rate;
    host::Micros origin;
    host::Micros now;  // when it is programmed
    std::vector<host::Micros> first;
  };
  const Case cases[] = {
      // Divisor 1960 programmed now: 1193182/1960 Hz from now, rounded up.
      {chip::divisor_rate(1960), 123456, 123456, {125099, 126742, 128384}},
      // 70 Hz counted from power-on, programmed between two of its ticks.
      {chip::Rate{70, 1}, 0, 1000005, {1014286, 1028572, 1042858}},
      // Divisor 0 is 65536: the BIOS rate.
      {chip::divisor_rate(0), 0, 0, {54926, 109851, 164777}},
  };
  for (const Case& c : cases) {
    SetUp();
    host::advance_clock(c.now);
    chip::program(c.rate, c.origin);
    chip::connect(record);
    for (host::Micros want : c.first) {
      EXPECT_EQ(chip::next_due(), want);
      host::advance_clock(want - 1 - host::clock().now());
      EXPECT_EQ(chip::deliver_due(), 0) << "a microsecond early";
      host::advance_clock(1);
      EXPECT_EQ(chip::deliver_due(), 1);
    }
    EXPECT_EQ(g_seen, c.first);
  }
}

TEST_F(TimerChipTest, AStallIsNotMadeUpInABurstBeyondTheLimit) {
  chip::program(chip::Rate{70, 1}, 0);
  chip::connect(record);
  host::advance_clock(1000000);  // 70 interrupts due
  EXPECT_EQ(chip::deliver_due(7), 7);
  EXPECT_GT(chip::next_due(), host::clock().now());
  EXPECT_EQ(chip::deliver_due(7), 0);
  // Without a limit every one runs.
  host::advance_clock(1000000);
  EXPECT_EQ(chip::deliver_due(), 70);
}

TEST_F(TimerChipTest, NothingRunsWhileUnconnected) {
  chip::program(chip::Rate{1000, 1}, 0);
  host::advance_clock(5000);
  EXPECT_EQ(chip::next_due(), 0U);
  EXPECT_EQ(chip::deliver_due(), 0);
  chip::connect(record);
  chip::connect(nullptr);
  EXPECT_EQ(chip::deliver_due(), 0);
  EXPECT_TRUE(g_seen.empty());
}

// A handler that spends 3 ms, reading the time (which delivers what is due)
// half-way, with interrupts disabled or enabled.
bool g_enable = false;
int g_depth = 0;
int g_deepest = 0;
void slow_handler() {
  ++g_depth;
  g_deepest = std::max(g_deepest, g_depth);
  g_seen.push_back(host::clock().now());
  if (g_seen.size() == 1) {
    const auto work = [] {
      host::advance_clock(3000);
      chip::deliver_due();
    };
    if (g_enable) {
      const chip::InterruptsEnabled sti;
      work();
    } else {
      work();
    }
  }
  --g_depth;
}

TEST_F(TimerChipTest, AHandlerIsNotInterruptedUnlessItEnablesInterrupts) {
  for (bool enable : {false, true}) {
    SetUp();
    g_enable = enable;
    g_depth = 0;
    g_deepest = 0;
    chip::program(chip::Rate{1000, 1}, 0);  // one a millisecond
    chip::connect(slow_handler);
    host::advance_clock(1000);
    // The first runs 3 ms; the three that fall due meanwhile follow it, in
    // order: after it when disabled, from inside it when enabled.
    EXPECT_EQ(chip::deliver_due(), enable ? 1 : 4);
    EXPECT_EQ(g_seen.size(), 4U);
    EXPECT_EQ(g_deepest, enable ? 2 : 1);
    EXPECT_EQ(chip::next_due(), 5000U);
  }
}

}  // namespace
