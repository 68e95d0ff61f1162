#include <string>

#include "tests/orladev/window/screen_fixture.h"

namespace {

TEST_F(ScreenTest, OutWritesTextAndHotKeyColours) {
  struct Case {
    const char* text;
    int x;
    int returned;
    const char* shown;
    const char* hilited;  // 'h' where the hot-key colour is expected
  };
  const Case cases[] = {
      {"", 10, 10, "", ""},
      {"~Exit", 10, 14, "Exit", "h..."},
      {"E~~xit", 10, 14, "Exit", ".h.."},  // two marks act as one
      {"Exit~", 10, 14, "Exit", "...."},   // a mark at the end marks nothing
  };
  int y = 5;
  for (const Case& c : cases) {
    const int end = screen_out(0x70, 0x74, c.x, y, c.text);
    EXPECT_EQ(end, c.returned) << c.text;
    const int n = static_cast<int>(std::strlen(c.shown));
    EXPECT_EQ(text(c.x, y, n), c.shown) << c.text;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(attr(c.x + i, y), c.hilited[i] == 'h' ? 0x74 : 0x70) << c.text << " cell " << i;
    }
    EXPECT_EQ(ch(c.x + n, y), ' ') << "nothing behind the text: " << c.text;
    EXPECT_EQ(attr(c.x + n, y), 0x07) << c.text;
    ++y;
  }
}

TEST_F(ScreenTest, OutStopsAtTheBoundColumn) {
  const std::string long_text(90, 'x');
  const auto before = segment();
  EXPECT_EQ(screen_out(0x07, 0x0F, 0, 3, long_text.c_str()), 80);
  const auto after = segment();
  const auto diff = changed(before, after);
  ASSERT_FALSE(diff.empty());
  EXPECT_GE(diff.front(), 3 * 160);
  EXPECT_LT(diff.back(), 4 * 160) << "output wrapped into the next row";
  EXPECT_EQ(text(0, 3, 80), std::string(80, 'x'));
}

TEST_F(ScreenTest, OutStartedAtOrPastTheBoundOrOffTheScreenWritesNothing) {
  struct Case {
    int x, y, returned;
  };
  const Case cases[] = {{80, 0, 80}, {100, 3, 100}, {0, 25, -1}, {5, -1, -1}, {0, 400, -1}};
  for (const Case& c : cases) {
    const auto before = segment();
    const int end = screen_out(0x07, 0x0F, c.x, c.y, "hello");
    if (c.returned >= 0) {
      EXPECT_EQ(end, c.returned);
    }
    EXPECT_TRUE(changed(before, segment()).empty()) << "at " << c.x << "," << c.y;
  }
  // A bound a caller set past the row end still ends at the row.
  int wide = 200;
  screen_bound_x = &wide;
  const auto before = segment();
  screen_out(0x07, 0x0F, 75, 24, "0123456789");
  const auto diff = changed(before, segment());
  ASSERT_FALSE(diff.empty());
  EXPECT_LT(diff.back(), 25 * 160);
  screen_bound_x = &screen_max_x;
}

TEST_F(ScreenTest, PutMovesTheCursorBehindTheTextWhenFollowing) {
  cursor_set_follow(-1);
  screen_put(0x07, 0x07, 75, 2, "abcde");
  int x = 0, y = 0;
  host::bios::cursor_position(x, y);
  EXPECT_EQ(x, 80);  // also at the row's end
  EXPECT_EQ(y, 2);
  cursor_set_follow(0);
  screen_put(0x07, 0x07, 3, 4, "ab");
  host::bios::cursor_position(x, y);
  EXPECT_EQ(x, 80) << "cursor moved without following";
}

TEST_F(ScreenTest, ShowLineBlanksToTheLineWidth) {
  screen_wipe_line(0, 7, 80, 'Z', 0x1E);
  screen_set_colors(0x30, 0x3F);
  screen_set_line_width(10);
  cursor_set_follow(-1);
  EXPECT_EQ(screen_show_line(2, 7, "abc"), 5);
  EXPECT_EQ(text(0, 7, 14), "ZZabc       ZZ");
  EXPECT_EQ(attr(11, 7), 0x30);
  EXPECT_EQ(attr(12, 7), 0x1E);
  int x = 0, y = 0;
  host::bios::cursor_position(x, y);
  EXPECT_EQ(x, 5);
  // A width past the row's end ends at the row instead of looping.
  screen_set_line_width(500);
  EXPECT_EQ(screen_show_line(70, 8, "abc"), 73);
  EXPECT_EQ(text(70, 8, 10), "abc       ");
}

TEST_F(ScreenTest, WipeLineWritesCountCellsAndNeverPastTheRow) {
  const auto before = segment();
  screen_wipe_line(4, 2, 0, '#', 0x4E);
  screen_wipe_line(4, 2, -3, '#', 0x4E);
  EXPECT_TRUE(changed(before, segment()).empty());
  screen_wipe_line(4, 2, 3, '#', 0x4E);
  EXPECT_EQ(text(3, 2, 5), " ### ");
  EXPECT_EQ(attr(6, 2), 0x4E);
  const auto before_long = segment();
  screen_wipe_line(70, 24, 1000, '#', 0x4E);
  screen_wipe_line(-5, 0, 8, '#', 0x4E);
  const auto diff = changed(before_long, segment());
  for (int offset : diff) {
    const int row = offset / 160;
    EXPECT_TRUE(row == 24 || row == 0) << "byte " << offset;
  }
  EXPECT_EQ(text(0, 0, 4), "### ");
}

TEST_F(ScreenTest, InitPicksModeThreeAndKeepsFiftyRows) {
  host::bios::set_video_mode(1);
  screen_init(1);
  EXPECT_EQ(screen_video_mode, 3);
  EXPECT_EQ(host::bios::video_mode(), 3);
  EXPECT_EQ(screen, host::bios::segment_memory(host::bios::kColorTextSegment));

  host::bios::load_rom_font(50);
  screen_init(0);
  EXPECT_EQ(screen_max_y, 50);
  EXPECT_EQ(screen_active.lr_y, 49);
}

TEST_F(ScreenTest, SetSizeSelectsTheSmallFontOnlyForFifty) {
  screen_set_size(43);
  EXPECT_EQ(screen_max_y, 25);
  screen_set_size(50);
  EXPECT_EQ(screen_max_y, 50);
  EXPECT_EQ(screen_active.lr_y, 49);
  screen_set_size(25);
  EXPECT_EQ(screen_max_y, 25);
  EXPECT_EQ(screen_active.lr_y, 24);
}

TEST_F(ScreenTest, MonochromeModeUsesTheMonochromeSegment) {
  screen_init(7);
  EXPECT_EQ(screen_video_mode, 7);
  EXPECT_EQ(screen, host::bios::segment_memory(host::bios::kMonoTextSegment));
  EXPECT_EQ(host::bios::equipment_byte() & 0x30, 0x30);
  screen_init(3);
  EXPECT_EQ(host::bios::equipment_byte() & 0x30, 0x20);
}

TEST_F(ScreenTest, SaveAndRestoreKeepOneSlot) {
  fill_pattern();
  const auto original = segment();
  screen_save();
  screen_clear(0x1F);
  EXPECT_EQ(ch(10, 10), ' ');
  EXPECT_EQ(attr(10, 10), 0x1F);
  screen_restore();
  EXPECT_EQ(std::vector<std::uint8_t>(original.begin(), original.begin() + 4000),
            std::vector<std::uint8_t>(screen, screen + 4000));

  // A second save replaces the first.
  screen_show("second", 0, 0);
  screen_save();
  fill_pattern();
  screen_restore();
  EXPECT_EQ(text(0, 0, 6), "second");
}

TEST_F(ScreenTest, SaveSlotOfAFiftyRowScreenStaysInsideTheSegment) {
  screen_set_size(50);
  fill_pattern();
  screen_save();
  screen_clear(0x07);
  screen_restore();
  EXPECT_EQ(ch(79, 49), static_cast<std::uint8_t>('A' + (79 + 49) % 26));
}

TEST_F(ScreenTest, StartUpAndShutdownGiveTheStartingScreenBack) {
  host::bios::load_rom_font(50);
  screen_init_text(3);
  EXPECT_EQ(screen_save_mode, 3);
  EXPECT_EQ(screen_save_size, 50);
  screen_set_size(25);
  EXPECT_EQ(screen_max_y, 25);
  screen_show("furniture", 10, 10);
  host::bios::set_cursor_position(33, 7);
  screen_shutdown_text(-1);
  EXPECT_EQ(screen_max_y, 50);
  EXPECT_EQ(host::bios::text_rows(), 50);
  EXPECT_EQ(text(10, 10, 9), std::string(9, ' '));
  EXPECT_EQ(attr(10, 10), 0x07);
  int x = -1, y = -1;
  host::bios::cursor_position(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(mouse_driver, 0) << "the library keeps no mouse after shutdown";
}

TEST_F(ScreenTest, ClearSetsEveryCellOfTheScreen) {
  fill_pattern();
  screen_clear(0x2A);
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(ch(x, y), ' ');
      ASSERT_EQ(attr(x, y), 0x2A);
    }
  }
}

}  // namespace
