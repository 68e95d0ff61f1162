#include <gtest/gtest.h>

#include <vector>

#include "host/bios.h"
#include "host/mouse.h"
#include "tests/host/headless_machine.h"

namespace host::mouse {
namespace {

struct Event {
  int events;
  int buttons;
  int x;
  int y;
  friend bool operator==(const Event&, const Event&) = default;
};
std::vector<Event> g_events;
void record(int events, int buttons, int x, int y) {
  g_events.push_back({events, buttons, x, y});
}
void other(int, int, int, int) {}

class MouseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::power_on_headless();
    g_events.clear();
  }
  void TearDown() override {
    bios::reset();
    reset_all();
  }
};

TEST_F(MouseDriverTest, ResetHidesCentresAndOpensTheRanges) {
  set_horizontal_range(100, 200);
  show_cursor();
  EXPECT_EQ(reset(), 2);
  EXPECT_EQ(cursor_counter(), -1);
  EXPECT_FALSE(cursor_visible());
  int x = 0;
  int y = 0;
  EXPECT_EQ(status(x, y), 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 100);
  set_position(10000, 10000);
  status(x, y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 199);

  bios::load_rom_font(50);  // 50 rows: 400 virtual lines
  reset();
  status(x, y);
  EXPECT_EQ(y, 200);
  set_position(0, 10000);
  status(x, y);
  EXPECT_EQ(y, 399);
}

TEST_F(MouseDriverTest, ShowHideCounter) {
  hide_cursor();
  hide_cursor();
  show_cursor();
  EXPECT_EQ(cursor_counter(), -2);
  show_cursor();
  show_cursor();
  EXPECT_EQ(cursor_counter(), 0);
  EXPECT_TRUE(cursor_visible());
  show_cursor();  // the counter never goes above 0
  EXPECT_EQ(cursor_counter(), 0);
  hide_cursor();
  EXPECT_EQ(cursor_counter(), -1);
}

TEST_F(MouseDriverTest, NoDriverMeansNothingHappens) {
  set_driver_present(false);
  EXPECT_FALSE(driver_present());
  EXPECT_EQ(reset(), 0);
  const int before = cursor_counter();
  show_cursor();
  hide_cursor();
  EXPECT_EQ(cursor_counter(), before);
  feed(8, 8, 1);
  int x = 0;
  int y = 0;
  EXPECT_EQ(status(x, y), 0);
  EXPECT_FALSE(cursor_visible());
}

TEST_F(MouseDriverTest, PositionsAreClippedToTheRanges) {
  set_horizontal_range(400, 16);  // either order
  set_vertical_range(8, 96);
  int x = 0;
  int y = 0;
  status(x, y);  // the centre (320, 100) is pulled inside
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 96);
  set_position(0, 0);
  status(x, y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 8);
  feed(632, 192, 2);
  EXPECT_EQ(status(x, y), 2);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 96);
}

TEST_F(MouseDriverTest, EventHandlerGetsTheEventsOfItsMask) {
  int old_mask = -1;
  EXPECT_EQ(swap_event_handler(1, record, old_mask), nullptr);
  EXPECT_EQ(old_mask, 0);
  feed(100, 57, 0);  // moved
  feed(100, 57, 1);  // left down, not moved: outside the mask
  feed(108, 57, 1);  // moved with the button held
  EXPECT_EQ(g_events, (std::vector<Event>{{1, 0, 100, 57}, {1, 1, 108, 57}}));

  g_events.clear();
  EXPECT_EQ(swap_event_handler(0x7F, other, old_mask), record);
  EXPECT_EQ(old_mask, 1);
  EXPECT_EQ(swap_event_handler(0x7F, record, old_mask), other);
  feed(108, 57, 0);  // left up
  feed(116, 57, 2);  // moved, right down
  EXPECT_EQ(g_events, (std::vector<Event>{{4, 0, 108, 57}, {1 | 8, 2, 116, 57}}));

  reset();  // removes the handler
  g_events.clear();
  feed(0, 0, 0);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(MouseDriverTest, StatusReadsAreCountedAndMickeysKept) {
  const std::uint64_t before = status_reads();
  int x = 0;
  int y = 0;
  status(x, y);
  position(x, y);
  EXPECT_EQ(status_reads(), before + 1);
  set_mickey_ratio(8, 24);
  int h = 0;
  int v = 0;
  mickey_ratio(h, v);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(v, 24);
}

// A terminal can report a click's press and release in one read. The program
// still sees such a press, for two reads (one to notice the stroke, one as
// the stroke's first step), and a release between two presses.
TEST_F(MouseDriverTest, UnreadPressesShowForTwoReadsAndEveryReleaseBetweenPresses) {
  struct Case {
    const char* name;
    std::vector<int> steps;  // a button state fed, or kRead for one status read
    std::vector<int> reads;  // what the reads answer
  };
  constexpr int kRead = -1;
  const Case cases[] = {
      {"press and release before a read", {1, 0, kRead, kRead, kRead}, {1, 1, 0}},
      {"released after one read", {1, kRead, 0, kRead, kRead}, {1, 0, 0}},
      {"held for two reads", {1, kRead, kRead, 0, kRead}, {1, 1, 0}},
      {"a double click before any read",
       {1, 0, 1, 0, kRead, kRead, kRead, kRead, kRead, kRead},
       {1, 1, 0, 1, 1, 0}},
      {"the second click while the first is on show",
       {1, 0, kRead, 1, 0, kRead, kRead, kRead, kRead, kRead},
       {1, 1, 0, 1, 1, 0}},
      {"the right button after the left",
       {1, 0, 2, kRead, kRead, kRead, kRead, 0, kRead, kRead},
       {1, 1, 0, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    reset_all();
    std::vector<int> got;
    for (const int step : c.steps) {
      int x = 0;
      int y = 0;
      if (step == kRead) {
        got.push_back(status(x, y));
      } else {
        feed(80, 40, step);
      }
    }
    EXPECT_EQ(got, c.reads) << c.name;
  }
  int x = 0;
  int y = 0;
  feed(80, 40, 2);
  feed(80, 40, 0);
  reset();
  EXPECT_EQ(status(x, y), 0) << "a reset forgets presses not yet read";
  EXPECT_EQ(held_buttons(), 0);
}

}  // namespace
}  // namespace host::mouse
