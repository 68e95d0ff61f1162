#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/keymap.h"
#include "tests/host/headless_machine.h"

namespace host::keyboard {
namespace {

// A front end that counts its pumps and types one key after a number of them.
class CountingFrontEnd final : public FrontEnd {
 public:
  explicit CountingFrontEnd(int key_after) : key_after_(key_after) {}
  void present() override {}
  void pump(Micros deadline) override {
    ++pumps;
    deadlines.push_back(deadline);
    if (pumps == key_after_) {
      push_key(0x1C0D);
      return;
    }
    clock().sleep_until(deadline);
  }
  void shutdown() override {}
  int pumps = 0;
  std::vector<Micros> deadlines;

 private:
  int key_after_;
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { host_test::power_on_headless(); }
  void TearDown() override {
    reset();
    set_frontend(nullptr);
  }
};

TEST_F(KeyboardTest, QueueHoldsFifteenKeysInOrder) {
  for (int i = 0; i < 20; ++i) push_key(static_cast<KeyWord>(0x1E61 + i));
  EXPECT_EQ(queued_keys(), 15);
  EXPECT_EQ(peek_key(), 0x1E61);
  EXPECT_EQ(peek_key(), 0x1E61);  // peeking takes nothing
  for (int i = 0; i < 15; ++i) EXPECT_EQ(read_key(), 0x1E61 + i);
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(peek_key(), 0);
  push_key(0x011B);
  EXPECT_TRUE(key_waiting());
  flush();
  EXPECT_FALSE(key_waiting());
}

TEST_F(KeyboardTest, CompatibleServicesDropEnhancedOnlyKeys) {
  push_key(keys::kF11);
  push_key(0x4BE0);  // grey Left as the keyboard interrupt stores it
  push_key(keys::kF12);
  push_key(0x3B00);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(peek_key(), 0x4B00);
  EXPECT_EQ(read_key(), 0x4B00);
  EXPECT_EQ(read_key(), 0x3B00);
  push_key(keys::kF12);
  EXPECT_FALSE(key_waiting());
}

TEST_F(KeyboardTest, ReadKeySleepsTickByTickUntilAKeyComes) {
  auto fe = std::make_unique<CountingFrontEnd>(40);
  CountingFrontEnd* counting = fe.get();
  set_frontend(std::move(fe));
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_EQ(counting->pumps, 40);
  // Every pump but the last let a whole tick pass: no busy loop.
  for (std::size_t i = 0; i + 1 < counting->deadlines.size(); ++i) {
    EXPECT_EQ(counting->deadlines[i], bios_tick_time(static_cast<std::uint32_t>(i + 1)));
  }
  EXPECT_EQ(bios_ticks(), 39u);
}

std::vector<std::uint8_t> g_scans;
void record_scan(std::uint8_t code) {
  g_scans.push_back(code);
}

TEST_F(KeyboardTest, ScanBytesReachOnlyAnInstalledHandler) {
  g_scans.clear();
  push_scan(0x1E);
  EXPECT_FALSE(scan_handler_installed());
  set_scan_handler(record_scan);
  EXPECT_TRUE(scan_handler_installed());
  push_scan(0xE0);
  push_scan(0x48);
  set_scan_handler(nullptr);
  push_scan(0xC8);
  EXPECT_EQ(g_scans, (std::vector<std::uint8_t>{0xE0, 0x48}));
  EXPECT_EQ(queued_keys(), 0);  // scan bytes never reach the BIOS buffer
  set_scan_handler(record_scan);
  reset();
  EXPECT_FALSE(scan_handler_installed());
}

TEST_F(KeyboardTest, ShiftFlags) {
  EXPECT_EQ(shift_flags(), 0);
  set_shift_flags(0x08);
  EXPECT_EQ(shift_flags(), 0x08);
  reset();
  EXPECT_EQ(shift_flags(), 0);
}

TEST(KeyMap, KeyWordsOfCharactersAndNames) {
  EXPECT_EQ(keys::for_char('a'), 0x1E61);
  EXPECT_EQ(keys::for_char('A'), 0x1E41);
  EXPECT_EQ(keys::for_char('0'), 0x0B30);
  EXPECT_EQ(keys::for_char('/'), 0x352F);
  EXPECT_EQ(keys::for_char(0x82), 0x0082);  // no key types it: scan code 0
  EXPECT_EQ(keys::for_char(0x03), 0x2E03);  // Ctrl+C
  EXPECT_EQ(keys::alt('A'), 0x1E00);
  EXPECT_EQ(keys::alt('m'), 0x3200);
  EXPECT_EQ(keys::alt('0'), 0x8100);
  EXPECT_EQ(keys::alt('.'), 0);
  EXPECT_EQ(keys::function_key(1), 0x3B00);
  EXPECT_EQ(keys::function_key(10, keys::kAlt), 0x7100);
  EXPECT_EQ(keys::function_key(12, keys::kShift), 0x8800);
  EXPECT_EQ(keys::function_key(13), 0);
  struct Named {
    const char* name;
    KeyWord key;
  };
  const Named names[] = {
      {"Enter", 0x1C0D},    {"esc", 0x011B}, {"S-Tab", 0x0F00}, {"BKSP", 0x0E08},
      {"PgDn", 0x5100},     {"F10", 0x4400}, {"Alt-x", 0x2D00}, {"Ctrl-Left", 0x7300},
      {"Shift-F1", 0x5400}, {"Lt", 0x333C},  {"F99", 0},        {"Hyper-x", 0}};
  for (const Named& n : names) EXPECT_EQ(keys::by_name(n.name), n.key) << n.name;
}

TEST(KeyMap, MakeAndBreakCodes) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    KeyWord key;
    Bytes make;
    Bytes brk;
  };
  const Case cases[] = {
      {0x1E61, {0x1E}, {0x9E}},
      {0x1E41, {0x2A, 0x1E}, {0x9E, 0xAA}},
      {0x011B, {0x01}, {0x81}},
      {0x1C0D, {0x1C}, {0x9C}},
      {0x4800, {0xE0, 0x48}, {0xE0, 0xC8}},
      {0x2D00, {0x38, 0x2D}, {0xAD, 0xB8}},
      {0x2E03, {0x1D, 0x2E}, {0xAE, 0x9D}},
      {0x0F00, {0x2A, 0x0F}, {0x8F, 0xAA}},
      {0x3B00, {0x3B}, {0xBB}},
      {0x5400, {0x2A, 0x3B}, {0xBB, 0xAA}},
      {0x8600, {0x58}, {0xD8}},
      {0x7300, {0x1D, 0xE0, 0x4B}, {0xE0, 0xCB, 0x9D}},
      {0x7800, {0x38, 0x02}, {0x82, 0xB8}},
      {0x0082, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keys::make_codes(c.key), c.make) << std::hex << c.key;
    EXPECT_EQ(keys::break_codes(c.key), c.brk) << std::hex << c.key;
  }
}

}  // namespace
}  // namespace host::keyboard
