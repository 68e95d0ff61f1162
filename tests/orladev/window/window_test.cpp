#include <string>

#include "orladev/system/memory.h"
#include "tests/orladev/window/screen_fixture.h"

namespace {

class WindowTest : public ScreenTest {};

TEST_F(WindowTest, DefineDrawsFrameShadowAndSaveUnder) {
  fill_pattern();
  const auto before = segment();
  WindowBox box{};
  window_define(&box, 10, 5, 30, 10, 0x1F, -1, -1);
  ASSERT_NE(box.storage, nullptr);
  EXPECT_EQ(window_save_size(&box), 23 * 7 * 2);
  EXPECT_EQ(mem_last_alloc_size, 23 * 7 * 2);

  EXPECT_EQ(ch(10, 5), 0xDA);
  EXPECT_EQ(ch(30, 5), 0xBF);
  EXPECT_EQ(ch(10, 10), 0xC0);
  EXPECT_EQ(ch(30, 10), 0xD9);
  EXPECT_EQ(ch(20, 5), 0xC4);
  EXPECT_EQ(ch(10, 7), 0xB3);
  EXPECT_EQ(ch(20, 7), ' ');
  for (int y = 5; y <= 10; ++y) {
    for (int x = 10; x <= 30; ++x) ASSERT_EQ(attr(x, y), 0x1F) << x << "," << y;
  }
  // Shadow: columns 31-32 of rows 6-11, row 11 from column 12 to 32.
  for (int y = 5; y <= 11; ++y) {
    for (int x = 10; x <= 33; ++x) {
      const bool right = (x == 31 || x == 32) && y >= 6;
      const bool bottom = y == 11 && x >= 12 && x <= 32;
      if (right || bottom) {
        EXPECT_EQ(attr(x, y), 0x08) << x << "," << y;
        EXPECT_EQ(ch(x, y), before[(y * 80 + x) * 2]) << "shadow keeps the character";
      } else if (x > 30 || y > 10) {
        EXPECT_EQ(attr(x, y), before[(y * 80 + x) * 2 + 1]) << x << "," << y;
      }
    }
  }
  window_destroy(&box);
  EXPECT_EQ(box.storage, nullptr);
  EXPECT_TRUE(changed(before, segment()).empty());
}

TEST_F(WindowTest, ShadowAndSaveUnderAreClippedAtTheScreenEdges) {
  fill_pattern();
  const auto before = segment();
  WindowBox right{};
  window_set(&right, 60, 2, 78, 6);
  EXPECT_EQ(window_save_size(&right), 19 * 6 * 2) << "no shadow columns past column 78";
  WindowBox bottom{};
  window_set(&bottom, 5, 20, 20, 24);
  EXPECT_EQ(window_save_size(&bottom), 18 * 5 * 2) << "no shadow row past the last row";

  window_define(&right, 60, 2, 78, 6, 0x1F, -1, -1);
  EXPECT_EQ(attr(79, 4), before[(4 * 80 + 79) * 2 + 1]) << "right strip left out";
  EXPECT_EQ(attr(70, 7), 0x08);
  window_define(&bottom, 5, 20, 20, 24, 0x1F, -1, -1);
  EXPECT_EQ(attr(21, 22), 0x08);
  window_destroy(&bottom);
  window_destroy(&right);
  EXPECT_TRUE(changed(before, segment()).empty());
}

TEST_F(WindowTest, MonochromeShadowIsBlack) {
  screen_init(7);
  WindowBox box{};
  window_define(&box, 10, 5, 30, 10, 0x70, -1, 0);
  EXPECT_EQ(attr(31, 8), 0x00);
  EXPECT_EQ(box.storage, nullptr);
}

TEST_F(WindowTest, BoxesOffTheScreenNeverWriteOutsideIt) {
  fill_pattern();
  const auto before = segment();
  struct Case {
    int ul_x, ul_y, lr_x, lr_y;
  };
  const Case cases[] = {{70, 20, 100, 40}, {-10, -5, 5, 3}, {90, 30, 120, 60}, {0, 0, 79, 24}};
  for (const Case& c : cases) {
    WindowBox box{};
    window_define(&box, c.ul_x, c.ul_y, c.lr_x, c.lr_y, 0x4E, -1, -1);
    window_title(&box, "Title", 0x4F, 0x4E);
    window_show(&box, -1, 0, "a text that is longer than any window on this screen could be");
    window_center(&box, 1, 0, "centred");
    window_clear(&box);
    window_line_across(&box, c.lr_y - 2);
    const auto drawn = segment();
    for (int offset : changed(before, drawn)) {
      ASSERT_LT(offset, 80 * 25 * 2) << "wrote past the visible page";
    }
    window_destroy(&box);
    EXPECT_TRUE(changed(before, segment()).empty()) << c.ul_x << "," << c.ul_y;
  }
}

TEST_F(WindowTest, DestroyWithoutSaveUnderDoesNothing) {
  WindowBox box{};
  window_define(&box, 2, 2, 12, 6, 0x1F, 0, 0);
  const auto before = segment();
  window_destroy(&box);
  EXPECT_TRUE(changed(before, segment()).empty());
}

TEST_F(WindowTest, DestroyAfterTheScreenGrewRestoresOnlyWhatWasSaved) {
  fill_pattern();
  WindowBox box{};
  window_define(&box, 10, 20, 40, 24, 0x1F, -1, -1);  // bottom frame on the last row
  screen_set_size(50);                                // now a shadow row would fit below it
  screen_wipe_line(0, 25, 80, 'r', 0x5A);
  window_destroy(&box);
  EXPECT_EQ(box.storage, nullptr);
  // Row 25 was never saved: nothing from past the block may land there.
  EXPECT_EQ(text(0, 25, 80), std::string(80, 'r'));
  EXPECT_EQ(attr(12, 25), 0x5A);
  EXPECT_EQ(ch(10, 24), static_cast<std::uint8_t>('A' + (10 + 24) % 26)) << "saved rows come back";
}

TEST_F(WindowTest, TitleIsCentredInTheLastFrameStyle) {
  WindowBox a{};
  window_define(&a, 10, 2, 30, 8, 0x1F, 0, 0);
  window_draw_box(&a, 2);  // a double frame for the first window
  WindowBox b{};
  window_set(&b, 40, 2, 60, 8);
  window_wipe(&b);
  window_color(&b, 0x70);
  window_title(&b, "", 0x74, 0x70);
  // Empty title: two blanks at 40 + 10 - 1 = 49.
  EXPECT_EQ(text(48, 2, 4), std::string("\xCD  \xCD", 4));
  EXPECT_EQ(attr(49, 2), 0x74);
  EXPECT_EQ(attr(48, 2), 0x70);

  window_line_type = 1;
  window_title(&b, "Go", 0x74, 0x70);
  EXPECT_EQ(text(48, 2, 4), " Go ");
  EXPECT_EQ(ch(47, 2), 0xC4);
}

TEST_F(WindowTest, ShowCutsAtTheInteriorWithOneFrameColumnAllowed) {
  WindowBox box{};
  window_define(&box, 10, 5, 20, 9, 0x1F, 0, 0);  // interior width 9
  EXPECT_EQ(window_show(&box, 9, 0, "XYZ"), 10);  // x = w: exactly one character
  EXPECT_EQ(ch(20, 6), 'X');
  EXPECT_EQ(ch(21, 6), ' ');
  EXPECT_EQ(window_show(&box, -1, 1, "0123456789ABCDEF"), 10);  // both frame columns
  EXPECT_EQ(text(10, 7, 11), "0123456789A");
  EXPECT_EQ(ch(21, 7), ' ');
  EXPECT_EQ(window_show(&box, 2, 2, "abcdefghijkl"), 9);
  EXPECT_EQ(text(13, 8, 8), "abcdefg\xB3");
  const auto before = segment();
  EXPECT_EQ(window_show(&box, 12, 0, "past"), 12);  // past the width: nothing
  EXPECT_TRUE(changed(before, segment()).empty());
}

TEST_F(WindowTest, CenterTakesTheCornerColourForZero) {
  WindowBox box{};
  window_define(&box, 10, 5, 30, 10, 0x2E, 0, 0);
  const int end = window_center(&box, 0, 0, "abcd");
  // x = 10 + 1 + 19 / 2 - 2 = 18
  EXPECT_EQ(text(18, 6, 4), "abcd");
  EXPECT_EQ(end, 22);
  EXPECT_EQ(attr(18, 6), 0x2E);
  window_center(&box, 1, 0x4F, "xy");
  EXPECT_EQ(attr(19, 7), 0x4F);
}

TEST_F(WindowTest, DrawBoxIgnoresUnknownStyles) {
  WindowBox box{};
  window_set(&box, 5, 5, 15, 10);
  window_draw_box(&box, 3);
  EXPECT_EQ(window_line_type, 3);
  EXPECT_EQ(ch(5, 5), 0xDB);
  window_wipe(&box);
  window_draw_box(&box, 4);
  EXPECT_EQ(window_line_type, 3);
  EXPECT_EQ(ch(5, 5), ' ');
}

TEST_F(WindowTest, RepeatWipeLineAndClearStayInTheInterior) {
  WindowBox box{};
  window_define(&box, 10, 5, 20, 9, 0x1F, 0, 0);
  window_repeat(&box, '*', 0, 8, 0);
  EXPECT_EQ(text(10, 6, 11), "\xB3*********\xB3");
  window_repeat(&box, '-', 5, 4, 1);
  EXPECT_EQ(ch(16, 7), ' ');
  window_show(&box, 0, 2, "text");
  window_clear(&box);
  EXPECT_EQ(text(10, 6, 11), "\xB3         \xB3");
  EXPECT_EQ(text(10, 8, 11), "\xB3         \xB3");
  window_line_across(&box, 8);
  EXPECT_EQ(text(10, 8, 11), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
}

TEST_F(WindowTest, TextSetupDirectsLinesIntoTheWindow) {
  WindowBox box{};
  window_define(&box, 10, 5, 30, 12, 0x3B, 0, 0);
  EXPECT_EQ(window_line_width(&box), 17);
  window_text_setup(&box, -1);
  int x = 0, y = 0;
  host::bios::cursor_position(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  screen_show_line(12, 7, "hi");
  EXPECT_EQ(text(12, 7, 17), "hi               ");
  EXPECT_EQ(ch(29, 7), ' ');
  EXPECT_EQ(ch(30, 7), 0xB3) << "the right frame stays";
  EXPECT_EQ(attr(13, 7), 0x3B);
}

}  // namespace
