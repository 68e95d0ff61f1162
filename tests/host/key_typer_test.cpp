// Typing keys from sources that report presses only: BIOS words, or make
// codes now and break codes a hold time later, a repeated key staying down.
#include "host/frontend/key_typer.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/clock.h"
#include "host/frontend/keymap.h"
#include "host/keyboard.h"
#include "tests/host/headless_machine.h"

namespace host::keys {
namespace {

using Codes = std::vector<std::uint8_t>;

Codes g_scans;
void record_scan(std::uint8_t code) {
  g_scans.push_back(code);
}

class KeyTyperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::power_on_headless();
    g_scans.clear();
  }
  void TearDown() override { keyboard::reset(); }
  // Moves the clock to `t`; g_scans then holds the break codes due by then.
  void at(Micros t) {
    advance_clock(t - clock().now());
    g_scans.clear();
    typer.release_due();
  }

  static constexpr Micros kHold = 200000;
  KeyTyper typer{kHold};
};

TEST_F(KeyTyperTest, WithoutAScanHandlerKeysGoToTheBiosBuffer) {
  typer.type(kUp);
  typer.type(for_char('a'));
  EXPECT_FALSE(typer.holding());
  EXPECT_EQ(keyboard::read_key(), kUp);
  EXPECT_EQ(keyboard::read_key(), for_char('a'));
}

// Each step: a press (or none) at a time, and the scan codes that go out then.
TEST_F(KeyTyperTest, ScanProgramsSeeKeysHeldUntilTheHoldAfterTheirLastPress) {
  keyboard::set_scan_handler(record_scan);
  struct Step {
    Micros t;
    keyboard::KeyWord press;  // 0: none, only what falls due
    Codes codes;
  };
  const KeyWord a = for_char('a');
  const Step steps[] = {
      {0, a, {0x1E}},
      {50000, kUp, {0xE0, 0x48}},
      {100000, a, {0x1E}},  // the terminal's repeat: make again, still down
      {199999, 0, {}},
      {200000, 0, {}},  // the first press of a no longer ends its hold
      {250000, 0, {0xE0, 0xC8}},
      {299999, 0, {}},
      {300000, 0, {0x9E}},
      {400000, kUp, {0xE0, 0x48}},  // pressed anew after its release
      {600000, 0, {0xE0, 0xC8}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.t);
    at(s.t);
    if (s.press != 0) typer.type(s.press);
    EXPECT_EQ(g_scans, s.codes);
  }
  EXPECT_FALSE(typer.holding());
}

TEST_F(KeyTyperTest, NextReleaseIsTheEarliestHold) {
  keyboard::set_scan_handler(record_scan);
  typer.type(for_char('a'));
  at(50000);
  typer.type(kUp);
  ASSERT_TRUE(typer.holding());
  EXPECT_EQ(typer.next_release(), kHold);
  at(60000);
  typer.type(for_char('a'));  // repeated: now the later of the two
  EXPECT_EQ(typer.next_release(), 50000 + kHold);
  at(50000 + kHold);
  EXPECT_EQ(typer.next_release(), 60000 + kHold);
}

}  // namespace
}  // namespace host::keys
