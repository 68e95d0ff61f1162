// Scroll bars: the plain bars in a frame, the ScrollBar object's thumb
// mapping both ways, and the hit tests on the bar and in the list beside it.
#include "orladev/window/scrollbar.h"

#include <cstdint>

#include "screen_fixture.h"

namespace {

class ScrollBarTest : public ScreenTest {
 protected:
  // A horizontal bar on the bottom frame of a box from column 10 to 30
  // (s = 10, e = 30, L = 17 track cells), values 0 to 99.
  void SetUp() override {
    ScreenTest::SetUp();
    window_set(&box, 10, 2, 30, 12);
    window_define_scrollbar(&bar, &box, 0, 0, 0x17, 0x1F, 0, 99, 1, 10);
  }
  WindowBox box{};
  ScrollBar bar{};
};

TEST_F(ScrollBarTest, VerticalBarFillsTheRightFrameColumnBetweenTheCorners) {
  window_define(&box, 10, 2, 40, 12, 0x70, 0, 0);
  window_vert_scrollbar(&box, 0x1E);
  EXPECT_EQ(ch(40, 3), 0x18);
  EXPECT_EQ(ch(40, 11), 0x19);
  for (int y = 4; y <= 10; ++y) EXPECT_EQ(ch(40, y), 0xB2) << y;
  for (int y = 3; y <= 11; ++y) EXPECT_EQ(attr(40, y), 0x1E) << y;
  EXPECT_EQ(ch(40, 2), 0xBF);
  EXPECT_EQ(ch(40, 12), 0xD9);
  EXPECT_EQ(attr(40, 2), 0x70);
  EXPECT_EQ(attr(40, 12), 0x70);
}

TEST_F(ScrollBarTest, ShortBoxesGetArrowsButNoTrack) {
  window_define(&box, 10, 2, 40, 5, 0x70, 0, 0);
  window_vert_scrollbar(&box, 0x1E);
  EXPECT_EQ(ch(40, 3), 0x18);
  EXPECT_EQ(ch(40, 4), 0x19);
  window_define(&box, 10, 2, 14, 8, 0x70, 0, 0);
  window_horiz_scrollbar(&box, 0x1E);
  EXPECT_EQ(text(11, 8, 3), "\x1b\xb2\x1a");
  EXPECT_EQ(ch(10, 8), 0xC0);
}

TEST_F(ScrollBarTest, ThumbMapsValuesToTrackCellsAndBack) {
  const struct {
    std::int32_t value;
    std::int32_t cell;
  } to_cell[] = {{0, 12}, {99, 28}, {50, 20}, {6, 13}, {-6, 10}};
  for (const auto& c : to_cell) EXPECT_EQ(window_make_thumb(c.value, &bar), c.cell) << c.value;
  const struct {
    int cell;
    std::int32_t value;
  } to_value[] = {{12, 0}, {28, 94}, {29, 99}, {11, 0}, {20, 47}};
  for (const auto& c : to_value) EXPECT_EQ(window_translate_thumb(c.cell, &bar), c.value) << c.cell;
}

TEST_F(ScrollBarTest, DrawThumbWritesArrowsTrackAndThumbInTheirColours) {
  EXPECT_EQ(window_draw_thumb(50, &bar), 20);
  EXPECT_EQ(ch(11, 12), 0x1B);
  EXPECT_EQ(attr(11, 12), 0x1F);
  EXPECT_EQ(ch(29, 12), 0x1A);
  EXPECT_EQ(ch(20, 12), 0x20);
  EXPECT_EQ(attr(20, 12), 0x17);
  EXPECT_EQ(ch(19, 12), 0xB2);
  EXPECT_EQ(ch(28, 12), 0xB2);
  EXPECT_EQ(window_draw_thumb(1000, &bar), 12 + 1000 * 17 / 100);
  for (int x = 12; x <= 28; ++x)
    EXPECT_EQ(ch(x, 12), 0xB2) << "a thumb outside the track is not shown";
  window_draw_scrollbar(&bar);
  EXPECT_EQ(ch(20, 12), 0xB2);
}

TEST_F(ScrollBarTest, FreshClicksOnTheBarParts) {
  const struct {
    const char* name;
    int x;
    std::int32_t value;
    int code;
    std::int32_t new_value;
  } cases[] = {
      {"start arrow stops at the minimum", 11, 0, SCROLL_LINE_BACK, 0},
      {"start arrow", 11, 50, SCROLL_LINE_BACK, 49},
      {"end arrow is not limited", 29, 99, SCROLL_LINE_FORWARD, 100},
      {"thumb", 20, 50, SCROLL_THUMB_DRAG, 50},
      {"track before the thumb", 14, 50, SCROLL_PAGE_BACK, 40},
      {"page back stops at the minimum", 12, 8, SCROLL_PAGE_BACK, 0},
      {"track after the thumb", 25, 50, SCROLL_PAGE_FORWARD, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t v = -777;
    EXPECT_EQ(window_scrollbar_detect(c.x, 12, &v, SCROLL_FRESH, c.value, &bar), c.code);
    EXPECT_EQ(v, c.new_value);
  }
  std::int32_t v = -777;
  EXPECT_EQ(window_scrollbar_detect(10, 12, &v, SCROLL_FRESH, 50, &bar), SCROLL_MISS)
      << "the corner";
  EXPECT_EQ(window_scrollbar_detect(20, 11, &v, SCROLL_FRESH, 50, &bar), SCROLL_MISS)
      << "off the line";
  EXPECT_EQ(v, -777);
}

TEST_F(ScrollBarTest, StrokesStayAttachedToThePartTheyBeganOn) {
  std::int32_t v = 0;
  EXPECT_EQ(window_scrollbar_detect(20, 12, &v, SCROLL_FRESH, 50, &bar), SCROLL_THUMB_DRAG);
  // Once the thumb is taken, the value follows the mouse along the axis anywhere.
  EXPECT_EQ(window_scrollbar_detect(28, 3, &v, SCROLL_THUMB_DRAG, 50, &bar), SCROLL_THUMB_DRAG);
  EXPECT_EQ(v, 94);
  EXPECT_EQ(window_scrollbar_detect(5, 20, &v, SCROLL_THUMB_DRAG, 94, &bar), SCROLL_THUMB_DRAG);
  EXPECT_EQ(v, 0);
  // An arrow stroke that wanders off the arrow keeps its code and changes nothing.
  v = 33;
  EXPECT_EQ(window_scrollbar_detect(20, 12, &v, SCROLL_LINE_BACK, 50, &bar), SCROLL_LINE_BACK);
  EXPECT_EQ(v, 33);
  EXPECT_EQ(window_scrollbar_detect(11, 12, &v, SCROLL_LINE_BACK, 50, &bar), SCROLL_LINE_BACK);
  EXPECT_EQ(v, 49);
  // A page stroke stops paging once the thumb has passed the mouse.
  EXPECT_EQ(window_scrollbar_detect(14, 12, &v, SCROLL_PAGE_FORWARD, 10, &bar),
            SCROLL_PAGE_FORWARD);
  EXPECT_EQ(v, 20);
  v = 5;
  EXPECT_EQ(window_scrollbar_detect(14, 12, &v, SCROLL_PAGE_FORWARD, 50, &bar),
            SCROLL_PAGE_FORWARD);
  EXPECT_EQ(v, 5);
}

TEST_F(ScrollBarTest, ListBesideAVerticalBarPicksTheLineUnderTheMouse) {
  ScrollBar list_bar{};
  WindowBox list{};
  window_set(&list, 10, 5, 30, 20);  // bar on column 30, s = 5, e = 20
  window_define_scrollbar(&list_bar, &list, 1, 0, 0x70, 0x70, 0, 99, 1, 10);
  std::int32_t v = 0;
  EXPECT_EQ(window_detect(15, 8, &v, 1, 40, SCROLL_FRESH, 40, &list_bar), SCROLL_MISS);
  EXPECT_EQ(v, 42) << "third line of the list";
  EXPECT_EQ(window_detect(15, 9, &v, 5, 95, SCROLL_FRESH, 40, &list_bar), SCROLL_MISS);
  EXPECT_EQ(v, 99) << "held within the range";
  EXPECT_EQ(window_detect(10, 8, &v, 1, 40, SCROLL_FRESH, 40, &list_bar), SCROLL_MISS);
  EXPECT_EQ(v, 40) << "the frame is not the list";
  // A list drag under way scrolls one line past either end.
  EXPECT_EQ(window_detect(15, 3, &v, 1, 40, 0, 40, &list_bar), 0);
  EXPECT_EQ(v, 39);
  EXPECT_EQ(window_detect(15, 22, &v, 1, 40, 0, 40, &list_bar), 0);
  EXPECT_EQ(v, 41);
  EXPECT_EQ(window_detect(50, 10, &v, 1, 40, 0, 40, &list_bar), 0);
  EXPECT_EQ(v, 44);
  // The bar itself still answers with its own codes.
  EXPECT_EQ(window_detect(30, 19, &v, 1, 40, SCROLL_FRESH, 40, &list_bar), SCROLL_LINE_FORWARD);
  EXPECT_EQ(v, 41);
}

// A frame too short for a track (L <= 0) has nothing to map: the thumb and
// the value mapping must still answer without dividing by the track length.
TEST_F(ScrollBarTest, BarWithoutTrackCellsDoesNotDivideByZero) {
  for (int right : {13, 12, 11}) {
    SCOPED_TRACE(right);
    window_set(&box, 10, 2, right, 12);
    EXPECT_EQ(window_translate_thumb(12, &bar), 0);
    EXPECT_EQ(window_translate_thumb(40, &bar), 0);
    const std::int32_t t = window_make_thumb(50, &bar);
    EXPECT_GT(t, right - 2) << "a thumb with no track lies outside it";
    std::int32_t v = 50;
    window_scrollbar_detect(11, 12, &v, SCROLL_THUMB_DRAG, 50, &bar);
    EXPECT_EQ(v, 0);
  }
  bar.max_value = -1;  // an empty range
  window_set(&box, 10, 2, 30, 12);
  EXPECT_EQ(window_make_thumb(5, &bar), 12);
}

}  // namespace
