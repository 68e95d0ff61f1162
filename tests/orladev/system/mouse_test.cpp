// The mouse driver layer and the per-cycle stroke model on the headless
// machine (virtual clock; the driver is fed directly in virtual units).
#include "host/mouse.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "orladev/system/mouse.h"
#include "orladev/system/timer.h"
#include "tests/orladev/library_state.h"

namespace {

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { orladev_test::power_on(); }
  void TearDown() override {
    MOUSE_END_DOUBLE();
    MOUSE_INIT(0, 3);
  }
  // Puts the pointer on a text cell with these buttons down.
  static void at_cell(int column, int row, int buttons) {
    host::mouse::feed(column * 8, row * 8, buttons);
  }
};

TEST_F(MouseTest, WithoutDriverEverythingIsHarmless) {
  host::mouse::set_driver_present(false);
  EXPECT_EQ(MOUSE_INIT(-1, 3), 0);
  EXPECT_EQ(mouse_driver, 0);
  const auto showing = MOUSE_SHOWING;
  mouse_show();
  mouse_show();
  mouse_hide();
  EXPECT_EQ(MOUSE_SHOWING, showing);
  MOUSE_FORCE_BUTTON = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  EXPECT_EQ(mouse_get_status(&x, &y), 0);
  MOUSE_FORCE_BUTTON = 2;
  EXPECT_EQ(mouse_get_status(&x, &y), 2) << "only the forced buttons without a driver";
  MOUSE_FORCE_BUTTON = 0;
}

TEST_F(MouseTest, InitFindsTheDriverHiddenOneLevelWithSlowVerticalMickeys) {
  EXPECT_EQ(MOUSE_INIT(-1, 3), -1);
  EXPECT_EQ(mouse_driver, -1);
  EXPECT_EQ(MOUSE_SHOWING, -1);
  EXPECT_EQ(host::mouse::cursor_counter(), -1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3);
  EXPECT_EQ(MOUSE_GET_VIDEO_MODE(), 3);
  EXPECT_EQ(MOUSE_X_TEMP, 160);
  EXPECT_EQ(MOUSE_Y_TEMP, 100);
  int h = 0;
  int v = 0;
  host::mouse::mickey_ratio(h, v);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(v, 24);
}

TEST_F(MouseTest, InitWithEnableZeroLeavesTheLibraryWithoutMouse) {
  EXPECT_EQ(MOUSE_INIT(-1, 3), -1);
  EXPECT_EQ(MOUSE_INIT(0, 3), 0);
  EXPECT_EQ(mouse_driver, 0);
  mouse_show();
  EXPECT_EQ(host::mouse::cursor_counter(), -1) << "the driver is not asked any more";
}

TEST_F(MouseTest, InitGivesUpWaitingForAHeldButton) {
  host::mouse::feed(10, 10, 1);  // never released
  EXPECT_EQ(MOUSE_INIT(-1, 3), -1);
  EXPECT_GE(host::mouse::status_reads(), 65535u);
}

TEST_F(MouseTest, ScaleShiftsByMode) {
  struct Case {
    int mode;
    int known;
    int vx, vy;
    int x, y;
  };
  const Case cases[] = {
      {3, 0, 100, 57, 12, 7},  // 8 virtual pixels per cell
      {7, 0, 639, 199, 79, 24},
      {0x13, -1, 639, 199, 320, 100},  // mode 13h reads the library's cursor position
      {4, 0, 639, 199, 319, 199},
      {0x12, 0, 639, 199, 639, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host::bios::set_video_mode(c.mode == 0x13 || c.mode == 4 || c.mode == 0x12 ? 0x13 : c.mode);
    EXPECT_EQ(MOUSE_INIT(-1, c.mode), -1);
    EXPECT_EQ(MOUSE_KNOWN_MODE, c.known);
    host::mouse::set_horizontal_range(0, 639);
    host::mouse::set_vertical_range(0, 199);
    host::mouse::feed(c.vx, c.vy, 0);
    if (c.mode == 0x13) MOUSE_FORCE(320, 100);
    std::int16_t x = -1;
    std::int16_t y = -1;
    mouse_get_status(&x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(MouseTest, ShowAndHideNest) {
  MOUSE_INIT(-1, 3);
  mouse_show();
  EXPECT_EQ(MOUSE_SHOWING, 0);
  EXPECT_TRUE(host::mouse::cursor_visible());
  mouse_hide();
  mouse_hide();
  mouse_show();
  EXPECT_EQ(MOUSE_SHOWING, -1);
  EXPECT_FALSE(host::mouse::cursor_visible());
  mouse_show();
  mouse_show();  // never above visible
  EXPECT_EQ(MOUSE_SHOWING, 0);
  EXPECT_EQ(host::mouse::cursor_counter(), 0);
}

TEST_F(MouseTest, ForceMovesByTheQuarterCellAndBoundsClip) {
  MOUSE_INIT(-1, 3);
  MOUSE_FORCE(4 * 10, 8 * 5);  // cell (10, 5)
  int vx = 0;
  int vy = 0;
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 80);
  EXPECT_EQ(vy, 40);
  EXPECT_EQ(MOUSE_SHOWING, -1) << "force keeps the nesting";
  MOUSE_HORIZ_BOUND(16, 600);
  MOUSE_VERT_BOUND(0, 199);
  MOUSE_FORCE(0, 300);
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 16);
  EXPECT_EQ(vy, 199);
  MOUSE_FORCE_BUTTON = 4;
  std::int16_t x = 0;
  std::int16_t y = 0;
  EXPECT_EQ(mouse_get_status(&x, &y), 4);
  MOUSE_FORCE_BUTTON = 0;
}

// One cycle of the stroke model: the buttons and cell before the cycle, and
// what the cycle must report.
struct Cycle {
  int buttons;
  int column, row;
  int start, latched, stop, any, changed;
  int button;  // -1: not checked
};

void run_cycles(const Cycle* cycles, int count) {
  for (int i = 0; i < count; ++i) {
    const Cycle& c = cycles[i];
    SCOPED_TRACE(testing::Message() << "cycle " << i);
    host::mouse::feed(c.column * 8, c.row * 8, c.buttons);
    mouse_begin_cycle(0);
    EXPECT_EQ(mouse_status, c.buttons);
    EXPECT_EQ(mouse_start_stroke, c.start);
    EXPECT_EQ(mouse_latched, c.latched);
    EXPECT_EQ(mouse_stop_stroke, c.stop);
    EXPECT_EQ(mouse_any_stroke, c.any);
    EXPECT_EQ(mouse_changed, c.changed);
    if (c.button != -1) {
      EXPECT_EQ(mouse_button, c.button);
    }
    mouse_end_cycle(0, 1);
  }
}

TEST_F(MouseTest, StrokeModelCycleByCycle) {
  MOUSE_INIT(-1, 3);
  host::mouse::feed(40, 40, 0);
  mouse_begin_cycle(0);
  mouse_init_cycle();
  EXPECT_EQ(mouse_old_x, -1);
  const Cycle cycles[] = {
      // buttons, col, row: start latched stop any changed button
      {0, 5, 5, 0, 0, 0, 0, 0, -1},  // where the last cycle left it: no change
      {0, 4, 5, 0, 0, 0, 0, 1, -1},  // moved one cell
      {1, 4, 5, 1, -1, 0, 1, 1, 0},  // n: left press starts a stroke
      {1, 4, 5, 0, -1, 0, 1, 0, 0},  // n+1: held
      {1, 6, 5, 0, -1, 0, 1, 1, 0},  // drag: moved
      {3, 6, 5, 0, -1, 0, 1, 0, 0},  // another button joins: no new stroke
      {0, 6, 5, 0, 0, 1, 1, 1, -1},  // n+2: release stops the stroke once
      {0, 6, 5, 0, 0, 0, 0, 0, -1},  // n+3: all quiet
      {2, 6, 5, 1, -1, 0, 1, 1, 1},  // right button: mouse_button 1
      {0, 6, 5, 0, 0, 1, 1, 1, -1}, {3, 7, 5, 1, -1, 0, 1, 1, 0},  // left and right together: 0
      {0, 7, 5, 0, 0, 1, 1, 1, -1}, {4, 7, 5, 1, -1, 0, 1, 1, 1},  // middle alone: 1
      {0, 7, 5, 0, 0, 1, 1, 1, -1},
  };
  run_cycles(cycles, static_cast<int>(std::size(cycles)));
}

TEST_F(MouseTest, ButtonHeldWhenTheLoopStartsIsNoNewStroke) {
  MOUSE_INIT(-1, 3);
  host::mouse::feed(8, 8, 1);
  mouse_begin_cycle(0);  // an earlier loop saw the button go down
  mouse_init_cycle();
  const Cycle cycles[] = {
      {1, 1, 1, 0, 0, 0, 1, 0, -1},  // still held: no start, not latched
      {0, 1, 1, 0, 0, 0, 0, 0, -1},  // release of an old stroke: no stop
      {1, 1, 1, 1, -1, 0, 1, 1, 0},  // a fresh press starts one
  };
  run_cycles(cycles, static_cast<int>(std::size(cycles)));
}

TEST_F(MouseTest, InBoxIsInclusive) {
  struct Case {
    int x, y, inside;
  };
  const Case cases[] = {{10, 5, 1}, {20, 5, 1}, {15, 5, 1}, {21, 5, 0},
                        {15, 6, 0}, {9, 5, 0},  {15, 4, 0}};
  for (const Case& c : cases) {
    mouse_x = static_cast<std::int16_t>(c.x);
    mouse_y = static_cast<std::int16_t>(c.y);
    EXPECT_EQ(mouse_in_box(10, 5, 20, 5), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(MouseTest, EndCycleSleepsToTheNextTickWithoutSpinning) {
  MOUSE_INIT(-1, 3);
  host::advance_clock(1000);
  mouse_begin_cycle(0);
  EXPECT_EQ(mouse_clock, timer_read());
  const std::uint32_t tick = host::bios_ticks();
  const auto reads = host::mouse::status_reads();
  mouse_end_cycle(0, 1);
  EXPECT_EQ(host::clock().now(), host::bios_tick_time(tick + 1));
  EXPECT_EQ(host::mouse::status_reads(), reads) << "waiting does not poll the driver";
  const host::Micros now = host::clock().now();
  mouse_begin_cycle(0);
  mouse_end_cycle(0, 0);
  EXPECT_EQ(host::clock().now(), now) << "no wait asked";
  MOUSE_TIMING();
  EXPECT_EQ(host::clock().now(), host::bios_tick_time(tick + 2));
}

// Two displays: a colour text display (mode 3) on the left and a monochrome
// one (mode 7) on the right.
TEST_F(MouseTest, TwoDisplaysCrossAtTheSharedEdge) {
  MOUSE_INIT(-1, 3);
  MOUSE_BEGIN_DOUBLE(3, 7, -1, -1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3);
  mouse_show();
  ASSERT_EQ(MOUSE_SHOWING, 0);

  // Not at the edge: nothing happens.
  host::mouse::feed(600, 80, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3);

  // Right edge of A (632 with B to the right): the crossing is noted by the
  // handler and made in the next cycle.
  host::mouse::feed(632, 80, 0);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3) << "nothing happens at event time";
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 7);
  EXPECT_EQ(host::bios::data_area_video_mode(), 7);
  EXPECT_EQ(host::bios::equipment_byte() & 0x30, 0x30);
  int vx = 0;
  int vy = 0;
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 8) << "lands just inside the left edge of the text display";
  EXPECT_EQ(vy, 80);
  EXPECT_EQ(MOUSE_X_TEMP, 1);
  EXPECT_EQ(MOUSE_Y_TEMP, 10);
  EXPECT_EQ(MOUSE_SHOWING, 0) << "visible before, visible after";
  EXPECT_TRUE(host::mouse::cursor_visible());

  // Back over the left edge of B, this time while hidden two levels.
  mouse_hide();
  mouse_hide();
  host::mouse::feed(0, 40, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3);
  EXPECT_EQ(host::bios::equipment_byte() & 0x30, 0x20);
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 630);
  EXPECT_EQ(MOUSE_SHOWING, -2);
}

TEST_F(MouseTest, TwoDisplaysStayPutWithoutFreedom) {
  MOUSE_INIT(-1, 3);
  MOUSE_BEGIN_DOUBLE(3, 7, 0, 0);  // B to the left, no crossing by default
  host::mouse::feed(0, 80, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 3);

  // An input loop's end of cycle frees the crossing for one cycle.
  mouse_end_cycle(1, 0);
  host::mouse::feed(8, 80, 0);
  host::mouse::feed(0, 80, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 7);
  int vx = 0;
  int vy = 0;
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 630) << "left by the left edge onto a text display";

  // The freedom went back to the default at the crossing.
  host::mouse::feed(638, 80, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 7);

  MOUSE_END_DOUBLE();
  mouse_end_cycle(1, 0);
  host::mouse::feed(600, 80, 0);
  host::mouse::feed(638, 80, 0);
  mouse_begin_cycle(1);
  EXPECT_EQ(MOUSE_VIDEO_MODE, 7) << "ended: the handler stays but nothing is active";
}

}  // namespace
