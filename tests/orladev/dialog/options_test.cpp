// Option menus on the headless machine: scripted keys and mouse, virtual clock.
#include "orladev/dialog/options.h"

#include <cstring>
#include <string>

#include "orladev/system/keys.h"
#include "orladev/system/timer.h"
#include "tests/orladev/window/screen_fixture.h"

namespace {

constexpr host::keyboard::KeyWord kUp = 0x4800;
constexpr host::keyboard::KeyWord kDown = 0x5000;
constexpr host::keyboard::KeyWord kTab = 0x0F09;
constexpr host::keyboard::KeyWord kShiftTab = 0x0F00;
constexpr host::keyboard::KeyWord kEnter = 0x1C0D;
constexpr host::keyboard::KeyWord kEsc = 0x011B;
constexpr host::keyboard::KeyWord kF1 = 0x3B00;

class OptionsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    mouse_show();
  }
  host::HeadlessFrontEnd& fe() { return static_cast<host::HeadlessFrontEnd&>(host::frontend()); }
  // Entries 1, 2, 3 and 15.
  static void four_entries() {
    options_init(-1, -1, 0);
    options_add(1, 0, "~One");
    options_add(2, 0, "~Two");
    options_add(3, 0, "T~hree");
    options_add(15, 0, "E~xit to DOS");
  }
};

TEST_F(OptionsTest, AddRefusesNumbersOutsideTheMenu) {
  options_init(-1, -1, 0);
  EXPECT_EQ(options_add(0, 0, "zero"), -1);
  EXPECT_EQ(options_add(21, 0, "too far"), -1);
  EXPECT_EQ(options_menu.text_width, 0);
  EXPECT_EQ(options_add(20, 0, "last"), 0);
  EXPECT_EQ(options_add(1, 0, "E~xit to DOS"), 0);
  EXPECT_EQ(options_menu.hotkeys[0], 'x');
  EXPECT_EQ(options_menu.text_width, 11) << "the ~ takes no cell";
  EXPECT_EQ(options_add(2, 0, "end~"), 0);
  EXPECT_EQ(options_menu.hotkeys[1], 0) << "a ~ at the end marks nothing";
  const std::string long_text(100, 'w');
  EXPECT_EQ(options_add(3, 0, long_text.c_str()), 0);
  EXPECT_EQ(std::strlen(options_menu.texts[2]), 63u) << "cut to the slot";
}

TEST_F(OptionsTest, UnusedStartAndArrowsWrapAroundTheNumbers) {
  struct Case {
    int start;
    std::vector<host::keyboard::KeyWord> keys;
    int result;
  };
  const Case cases[] = {
      {4, {kEnter}, 1},               // unused start: the first entry
      {1, {kUp, kEnter}, 15},         // up from the first wraps to the last
      {15, {kDown, kEnter}, 1},       // down from the last wraps to the first
      {2, {kTab, kTab, kEnter}, 15},  // Tab moves on
      {1, {kShiftTab, kUp, kEnter}, 3},
      {3, {' '}, 3},  // Space chooses too
      {1, {kEsc}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    four_entries();
    for (auto key : c.keys) fe().key(key);
    EXPECT_EQ(options_execute(c.start, nullptr, nullptr), c.result);
  }
}

TEST_F(OptionsTest, HotKeysChooseInEitherCaseAndWithAlt) {
  const host::keyboard::KeyWord keys[] = {'x', 'X', 0x2D00 /* Alt+X */};
  for (auto key : keys) {
    four_entries();
    fe().key(key);
    EXPECT_EQ(options_execute(1, nullptr, nullptr), 15) << key;
  }
  four_entries();
  fe().key('q');  // no such hot key: nothing happens
  fe().key('h');
  EXPECT_EQ(options_execute(1, nullptr, nullptr), 3);
}

TEST_F(OptionsTest, EscapeRestoresTheScreen) {
  fill_pattern();
  const auto before = segment();
  four_entries();
  fe().key(kEsc);
  EXPECT_EQ(options_execute(1, "Title", nullptr), 0);
  EXPECT_EQ(options_current, 0);
  EXPECT_TRUE(changed(before, segment()).empty());
}

TEST_F(OptionsTest, TitleAndSeparatorLayout) {
  const char* title = "Select Installation Option";  // 26 characters
  ASSERT_EQ(std::strlen(title), 26u);
  options_init(-1, -1, -1);
  options_set_colors(0x47, 0x74, 0x4F, 0x74);
  options_add(1, 0, "~Full Game Installation (6.28 Mb Disk Space)");  // 43 cells
  options_add(2, 0, nullptr);
  options_add(3, -1, "~Small");
  // Look at the menu while it runs, then leave it.
  std::string row_title, row_first, row_sep;
  int ul_x = 0, ul_y = 0;
  static OptionsTest* self = nullptr;
  self = this;
  static std::string* capture[3];
  capture[0] = &row_title;
  capture[1] = &row_first;
  capture[2] = &row_sep;
  static int* corner[2];
  corner[0] = &ul_x;
  corner[1] = &ul_y;
  options_set_time_callback([]() -> int {
    const WindowBox& w = options_menu.window;
    *corner[0] = w.ul_x;
    *corner[1] = w.ul_y;
    *capture[0] = self->text(w.ul_x, w.ul_y + 1, w.lr_x - w.ul_x + 1);
    *capture[1] = self->text(w.ul_x, w.ul_y + 3, w.lr_x - w.ul_x + 1);
    *capture[2] = self->text(w.ul_x, w.ul_y + 2, w.lr_x - w.ul_x + 1);
    return 1;
  });
  EXPECT_EQ(options_execute(1, title, nullptr), OPTIONS_CALLBACK_END);
  const WindowBox& w = options_menu.window;
  EXPECT_EQ(w.lr_x - w.ul_x - 1, 45) << "interior width";
  // Centred (no centre set: half the screen, 40 and 12); 3 entry numbers
  // after the title's 2.
  ASSERT_EQ(screen_center_x, 0);
  EXPECT_EQ(ul_x, 40 - (43 + 4) / 2);
  EXPECT_EQ(ul_y, 12 - (5 + 2) / 2);
  EXPECT_EQ(w.lr_y, ul_y + 6);
  EXPECT_EQ(options_menu.first_row, ul_y + 3);
  EXPECT_EQ(options_menu.rows[0], ul_y + 3);
  EXPECT_EQ(options_menu.rows[1], ul_y + 4);
  EXPECT_EQ(options_menu.rows[2], ul_y + 5);
  EXPECT_EQ(row_title.substr(0, 1), "\xB3");
  EXPECT_NE(row_title.find(title), std::string::npos);
  EXPECT_EQ(row_title.find(title), static_cast<std::size_t>((w.lr_x - w.ul_x + 1) / 2 - 26 / 2));
  EXPECT_EQ(row_sep, "\xC3" + std::string(45, '\xC4') + "\xB4");
  EXPECT_EQ(row_first, "\xB3 Full Game Installation (6.28 Mb Disk Space) \xB3");
}

TEST_F(OptionsTest, HighlightFillsTheLineAndHotKeysKeepTheirColour) {
  four_entries();
  options_set_colors(0x47, 0x74, 0x4F, 0x7F);
  static OptionsTest* self = nullptr;
  self = this;
  static int calls = 0;
  calls = 0;
  options_set_time_callback([]() -> int {
    const WindowBox& w = options_menu.window;
    const int row1 = options_menu.rows[0];
    const int row2 = options_menu.rows[1];
    // Entry 2 highlighted: select colours across the interior, hot key inside the bar.
    EXPECT_EQ(self->attr(w.ul_x, row2), 0x47) << "frame";
    EXPECT_EQ(self->attr(w.ul_x + 1, row2), 0x74);
    EXPECT_EQ(self->attr(w.ul_x + 2, row2), 0x7F) << "T of ~Two";
    EXPECT_EQ(self->attr(w.lr_x - 1, row2), 0x74);
    EXPECT_EQ(self->attr(w.ul_x + 2, row1), 0x4F) << "O of ~One";
    EXPECT_EQ(self->attr(w.ul_x + 3, row1), 0x47);
    int x = 0, y = 0;
    cursor_get_pos(&x, &y);
    EXPECT_EQ(x, w.ul_x + 2);
    EXPECT_EQ(y, row2);
    ++calls;
    return 1;
  });
  EXPECT_EQ(options_execute(2, nullptr, nullptr), OPTIONS_CALLBACK_END);
  EXPECT_EQ(calls, 1);
}

TEST_F(OptionsTest, ExtraKeyEndsTheMenuWithItsIndex) {
  four_entries();
  const std::int16_t extra[] = {KEY_F1, 0};
  fe().key(kF1);
  EXPECT_EQ(options_execute(1, nullptr, extra), OPTIONS_EXTRA_KEY);
  EXPECT_EQ(options_hotkey, 0x13B);
  EXPECT_EQ(options_hotindex, 0);
  four_entries();
  fe().key(kEnter);
  EXPECT_EQ(options_execute(1, nullptr, extra), 1);
  EXPECT_EQ(options_hotkey, 0);
  EXPECT_EQ(options_hotindex, -1);
}

TEST_F(OptionsTest, TimeCallbackRunsOncePerTickAndCanEndTheMenu) {
  four_entries();
  static int calls = 0;
  calls = 0;
  options_set_time_callback([]() -> int { return ++calls == 3 ? 1 : 0; });
  const host::Micros start = host::clock().now();
  EXPECT_EQ(options_execute(1, nullptr, nullptr), OPTIONS_CALLBACK_END);
  EXPECT_EQ(calls, 3);
  const double ticks = static_cast<double>(host::clock().now() - start) / 54925.0;
  EXPECT_GE(ticks, 2.0);
  EXPECT_LE(ticks, 4.0);
}

TEST_F(OptionsTest, NothingSelectableRunsWithNothingHighlighted) {
  options_init(-1, -1, 0);
  options_add(4, 0, nullptr);
  fe().key(kDown);
  fe().key(kEnter);
  EXPECT_EQ(options_execute(4, nullptr, nullptr), 0);
}

TEST_F(OptionsTest, ClickOnAnEntryChoosesIt) {
  four_entries();
  static int row = 0;
  static int col = 0;
  // Find where the menu lands, then click on entry 3's row.
  options_set_time_callback([]() -> int {
    row = options_menu.rows[2];
    col = options_menu.window.ul_x + 3;
    return 1;
  });
  options_execute(1, nullptr, nullptr);
  options_set_time_callback(nullptr);
  fe().click(col, row);
  EXPECT_EQ(options_execute(1, nullptr, nullptr), 3);
  EXPECT_EQ(options_current, 3);
  // A click whose press and release arrive together, as from a terminal.
  fe().quick_click(col, options_menu.rows[1]);
  EXPECT_EQ(options_execute(1, nullptr, nullptr), 2);
}

TEST_F(OptionsTest, DragTracksTheBarAndAReleaseOutsideKeepsTheMenu) {
  four_entries();
  static WindowBox w;
  options_set_time_callback([]() -> int {
    w = options_menu.window;
    return 1;
  });
  options_execute(1, nullptr, nullptr);  // lays the menu out
  options_set_time_callback(nullptr);
  const int x = w.ul_x + 4;
  fe().mouse_press(x, w.ul_y + 2);             // on entry 2
  fe().mouse_move(x, w.ul_y + 3);              // drag to entry 3
  fe().mouse_move(x, w.lr_y + 2);              // below the entries: the last one
  fe().mouse_release(w.lr_x + 6, w.lr_y + 2);  // let go outside: the menu stays
  fe().key(kEnter);
  EXPECT_EQ(options_execute(1, nullptr, nullptr), 15);

  // A press on the frame selects nothing, even when dragged over the entries.
  four_entries();
  fe().mouse_press(w.ul_x, w.ul_y + 2);
  fe().mouse_move(x, w.ul_y + 3);
  fe().mouse_release(x, w.ul_y + 3);
  fe().key(kEnter);
  EXPECT_EQ(options_execute(1, nullptr, nullptr), 1);
}

TEST_F(OptionsTest, PressesOutsideGoToTheMouseCallback) {
  four_entries();
  static int seen_x = -1;
  options_set_callback(0, [](int button, int status, int x, int y, int mode) -> int {
    EXPECT_EQ(button, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(mode, 3);
    seen_x = x;
    return y == 1 ? 1 : 0;
  });
  fe().click(2, 0);  // outside: called, goes on
  fe().click(3, 1);  // outside: called, ends
  EXPECT_EQ(options_execute(1, nullptr, nullptr), OPTIONS_CALLBACK_END);
  EXPECT_EQ(seen_x, 3);
}

}  // namespace
