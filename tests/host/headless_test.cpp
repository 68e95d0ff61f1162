#include "host/frontend/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend/key_script.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "tests/host/headless_machine.h"

namespace host {
namespace {

using Kind = ScriptStep::Kind;

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { headless = host_test::power_on_headless(); }
  void TearDown() override {
    set_frontend(nullptr);
    set_disk_change_handler(nullptr);
    keyboard::reset();
    mouse::reset_all();
    bios::reset();
  }
  static void put(int x, int y, std::string_view text, std::uint8_t attr) {
    std::uint8_t* mem = bios::segment_memory(bios::kColorTextSegment);
    for (char c : text) {
      mem[(y * 80 + x) * 2] = static_cast<std::uint8_t>(c);
      mem[(y * 80 + x) * 2 + 1] = attr;
      ++x;
    }
  }
  // One cycle of an input loop: look at the mouse, then sleep to the next tick.
  static int cycle(int& x, int& y) {
    const int buttons = mouse::status(x, y);
    wait_until(bios_tick_time(bios_ticks() + 1));
    return buttons;
  }
  HeadlessFrontEnd* headless = nullptr;
};

TEST_F(HeadlessTest, ReadsTheScreenAsTextAndAttributes) {
  put(0, 0, "\xC9\xCD Hello", 0x1F);
  put(75, 24, "end", 0x70);
  EXPECT_EQ(headless->row_text(0).substr(0, 12), "\u2554\u2550 Hello");
  EXPECT_EQ(headless->char_at(3, 0), 'H');
  EXPECT_EQ(headless->attr_at(3, 0), 0x1F);
  EXPECT_EQ(headless->attr_at(3, 1), 0x07);
  EXPECT_EQ(headless->attr_at(80, 0), 0);  // outside: nothing
  const std::string text = headless->screen_text();
  std::istringstream lines(text);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, "\u2554\u2550 Hello");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_NE(
      text.find(
          "\n                                                                           end\n"),
      std::string::npos);

  bios::set_video_mode(7);  // the monochrome page is read in mode 7
  bios::segment_memory(bios::kMonoTextSegment)[0] = 'M';
  EXPECT_EQ(headless->char_at(0, 0), 'M');
  bios::set_video_mode(0x13);
  EXPECT_EQ(headless->rows(), 0);
  EXPECT_EQ(headless->screen_text(), "");
}

TEST_F(HeadlessTest, CountsPresentsAndChangedPresents) {
  poll();
  poll();
  EXPECT_EQ(headless->presents(), 2);
  EXPECT_EQ(headless->changed_presents(), 1);
  put(10, 10, "x", 0x07);
  poll();
  bios::set_cursor_position(5, 5);
  poll();
  poll();
  EXPECT_EQ(headless->presents(), 5);
  EXPECT_EQ(headless->changed_presents(), 3);
}

TEST_F(HeadlessTest, KeysGoInOnePerWaitOnceTheLastIsTaken) {
  headless->text("ab");
  // Polling is not waiting: a program that flushes the keyboard first loses nothing.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(keyboard::key_waiting());
  EXPECT_EQ(keyboard::read_key(), 0x1E61);
  EXPECT_EQ(keyboard::queued_keys(), 0);
  EXPECT_EQ(keyboard::read_key(), 0x3062);
  EXPECT_TRUE(headless->script_done());
  EXPECT_EQ(clock().now(), 0u);  // nothing was waited for
}

TEST_F(HeadlessTest, AWaitWithAKeyStillQueuedLetsTimePass) {
  headless->key(0x1E61);
  headless->key(0x3062);
  wait_until(1000);  // takes 'a'
  EXPECT_EQ(keyboard::queued_keys(), 1);
  wait_until(50000);  // 'a' is not read yet: 'b' waits
  EXPECT_EQ(keyboard::queued_keys(), 1);
  EXPECT_EQ(clock().now(), 50000u);
  EXPECT_EQ(keyboard::read_key(), 0x1E61);
  EXPECT_EQ(keyboard::read_key(), 0x3062);
}

TEST_F(HeadlessTest, PausesAndAbsoluteTimes) {
  std::string error;
  ASSERT_TRUE(headless->add_script("x<Wait 2s>y", error)) << error;
  EXPECT_EQ(keyboard::read_key(), 0x2D78);
  const Micros first = clock().now();
  EXPECT_EQ(keyboard::read_key(), 0x1579);
  EXPECT_EQ(clock().now(), first + 2000000);

  headless->key_at(5000000, 0x011B);
  // An absolute key goes in when its time comes, even while the program only polls.
  advance_clock(5000000 - clock().now());
  EXPECT_TRUE(keyboard::key_waiting());
  EXPECT_EQ(keyboard::read_key(), 0x011B);
}

TEST_F(HeadlessTest, ClicksAreSeenByAPollingLoop) {
  std::string error;
  ASSERT_TRUE(
      headless->add_script("<Click 10 5><Move 3 4><RPress 20 6><Move 21 6><Release 21 6>", error));
  std::vector<int> buttons;
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < 12; ++i) {
    int x = 0;
    int y = 0;
    buttons.push_back(cycle(x, y));
    cells.emplace_back(x / 8, y / 8);
  }
  // Cycle 0 sees the start state; each later change is seen by exactly one cycle.
  EXPECT_EQ(buttons, (std::vector<int>{0, 1, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cells[1], std::make_pair(10, 5));
  EXPECT_EQ(cells[3], std::make_pair(3, 4));
  EXPECT_EQ(cells[5], std::make_pair(21, 6));
  EXPECT_TRUE(headless->script_done());
}

TEST_F(HeadlessTest, AMouseStepNobodyLooksAtGoesOnAfterASecond) {
  headless->click(1, 1);
  headless->key(0x1C0D);
  EXPECT_EQ(keyboard::read_key(), 0x1C0D);  // the program never reads the mouse
  EXPECT_GE(clock().now(), 2 * HeadlessFrontEnd::kObserveTimeout);
}

TEST_F(HeadlessTest, DiskChangeKeyCallsTheHandler) {
  int changes = 0;
  set_disk_change_handler([&] { ++changes; });
  std::string error;
  ASSERT_TRUE(headless->add_script("<F12><Disk>z", error));
  EXPECT_EQ(keyboard::read_key(), 0x2C7A);
  EXPECT_EQ(changes, 2);
}

TEST_F(HeadlessTest, ProgramThatSpinsOnKeyWaitingGetsItsKeyAndTime) {
  headless->text("q");
  int polls = 0;
  while (!keyboard::key_waiting()) ASSERT_LT(++polls, 10000);
  EXPECT_EQ(keyboard::read_key(), 0x1071);
  // Spinning until a tick without ever waiting still sees time pass.
  polls = 0;
  while (bios_ticks() < 3) {
    keyboard::key_waiting();
    ASSERT_LT(++polls, 100000);
  }
}

std::vector<std::uint8_t> g_scans;
void record_scan(std::uint8_t code) {
  g_scans.push_back(code);
}

TEST_F(HeadlessTest, RawScanProgramsSeeKeysHeldForAWhile) {
  g_scans.clear();
  keyboard::set_scan_handler(record_scan);
  std::string error;
  ASSERT_TRUE(headless->add_script("<Up>", error));
  wait_until(10000);
  EXPECT_EQ(g_scans, (std::vector<std::uint8_t>{0xE0, 0x48}));
  wait_until(10000 + HeadlessFrontEnd::kKeyHold / 2);
  EXPECT_EQ(g_scans.size(), 2u);  // still held
  wait_until(10000 + 2 * HeadlessFrontEnd::kKeyHold);
  EXPECT_EQ(g_scans, (std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(keyboard::queued_keys(), 0);
}

TEST_F(HeadlessTest, ProgramWaitingForeverMeetsTheIdleHandler) {
  int idles = 0;
  headless->set_idle_timeout(600 * 1000000ull);
  headless->set_idle_handler([&] {
    ++idles;
    keyboard::push_key(0x011B);
  });
  EXPECT_EQ(keyboard::read_key(), 0x011B);
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(clock().now(), 600 * 1000000ull);
}

// Time spent waiting for a child program is the child's: it moves the
// clock but is not time spent waiting for input, and while the program only
// waits for the child, script steps stay for the program's own next wait
// (absolute ones excepted).
TEST_F(HeadlessTest, TimeSpentWaitingForAChildIsNotIdleTime) {
  int idles = 0;
  headless->set_idle_timeout(1000000);
  headless->set_idle_handler([&] {
    ++idles;
    keyboard::push_key(0x011B);
  });
  headless->key_at(300000, 0x3062);
  headless->key(0x1E61);
  pass_child_time(200000);
  poll_for_child();
  EXPECT_EQ(keyboard::queued_keys(), 0);  // 'b' is not due yet
  pass_child_time(5000000);
  poll_for_child();
  EXPECT_EQ(keyboard::read_key(), 0x3062);  // absolute: in at its time
  poll_for_child();
  EXPECT_EQ(keyboard::queued_keys(), 0);  // 'a' waits for the program to ask
  EXPECT_EQ(headless->steps_left(), 1u);
  EXPECT_EQ(idles, 0);
  EXPECT_EQ(child_time(), 5200000u);
  EXPECT_EQ(clock().now(), 5200000u);
  EXPECT_EQ(keyboard::read_key(), 0x1E61);  // the program asks: 'a' goes in
  const Micros asked = clock().now();
  EXPECT_EQ(keyboard::read_key(), 0x011B);  // a whole second of input wait later
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(clock().now(), asked + 1000000);
}

TEST_F(HeadlessTest, DefaultIdleHandlerEndsTheRunWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_frontend(std::make_unique<HeadlessFrontEnd>());
        put(0, 0, "Insert disk 2", 0x07);
        keyboard::read_key();
      },
      ::testing::ExitedWithCode(124), "key script is used up(.|\n)*Insert disk 2");
}

TEST_F(HeadlessTest, SnapshotIsWrittenAtShutdown) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("headless_snapshot_" + std::to_string(::getpid()) + ".txt");
  headless->set_snapshot_path(path.string());
  put(2, 1, "Done", 0x07);
  headless->shutdown();
  headless->shutdown();  // twice is harmless
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "\n  Done\n" + std::string(23, '\n'));
  std::filesystem::remove(path);
}

TEST(KeyScript, ParsesTextKeysMouseAndPauses) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(
      parse_key_script("aB\xc3\xa9<Enter><alt-X><S-Tab><F1><<<Lt><Key 1c0a>\n"
                       "<Click 10 5><Move 1 2><Wait 100ms><Wait 2s><Wait 7><Disk>",
                       steps, error))
      << error;
  const std::vector<ScriptStep> want = {
      {Kind::kKey, 0x1E61},
      {Kind::kKey, 0x3042},
      {Kind::kKey, 0x0082},
      {Kind::kKey, 0x1C0D},
      {Kind::kKey, 0x2D00},
      {Kind::kKey, 0x0F00},
      {Kind::kKey, 0x3B00},
      {Kind::kKey, 0x333C},
      {Kind::kKey, 0x333C},
      {Kind::kKey, 0x1C0A},
      {Kind::kMouse, 0, 10, 5, 1},
      {Kind::kMouse, 0, 10, 5, 0},
      {Kind::kMouse, 0, 1, 2, -1},
      {Kind::kPause, 0, 0, 0, 0, 100000},
      {Kind::kPause, 0, 0, 0, 0, 2000000},
      {Kind::kPause, 0, 0, 0, 0, 7000},
      {Kind::kDiskChange},
  };
  EXPECT_EQ(steps, want);
}

TEST(KeyScript, ErrorsSayWhatAndWhereAndAddNothing) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"ab<Enter", "unclosed '<' at offset 2"},
      {"<Bogus>", "unknown key <Bogus> at offset 0"},
      {"x<Click 80 1>", "<Click> takes a column (0-79) and a row (0-49) at offset 1"},
      {"<Click 1>", "<Click> takes a column"},
      {"<Wait soon>", "<Wait> takes one duration"},
      {"<Wait 99999999999999s>", "<Wait> takes one duration"},
      {"<Key 12345>", "<Key> takes a BIOS key word"},
      {"\xe2\x82\xac", "character not in code page 437 at offset 0"},
      {"ok\t", "character not in code page 437 at offset 2"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps = {{Kind::kKey, 1}};
    std::string error;
    EXPECT_FALSE(parse_key_script(c.script, steps, error)) << c.script;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << ": " << error;
    EXPECT_EQ(steps.size(), 1u);
  }
}

}  // namespace
}  // namespace host
