#include "orladev/system/cursor.h"

#include <gtest/gtest.h>

#include "host/bios.h"
#include "tests/orladev/library_state.h"

namespace {

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override { orladev_test::power_on(); }
  static std::pair<int, int> shape() {
    int start = 0, end = 0;
    host::bios::cursor_shape(start, end);
    return {start, end};
  }
};

TEST_F(CursorTest, ModesSetShapes) {
  cursor_set_mode(1);  // nothing visible was set yet: hidden
  EXPECT_EQ(shape(), std::make_pair(0x20, 0x20));
  EXPECT_EQ(cursor_mode, 0);
  cursor_set_mode(3);
  EXPECT_EQ(shape(), std::make_pair(0, 7));
  cursor_set_mode(0);
  EXPECT_EQ(shape(), std::make_pair(0x20, 0x20));
  EXPECT_EQ(cursor_mode, 3);
  cursor_set_mode(1);
  EXPECT_EQ(shape(), std::make_pair(0, 7));
  cursor_set_mode(2);
  EXPECT_EQ(shape(), std::make_pair(6, 7));
  cursor_set_mode(9);
  EXPECT_EQ(shape(), std::make_pair(6, 7));
  EXPECT_EQ(cursor_mode, 2);
}

TEST_F(CursorTest, ToggleInsertStartsWithTheBlock) {
  cursor_toggle_insert();
  EXPECT_EQ(cursor_mode, 3);
  EXPECT_EQ(shape(), std::make_pair(0, 7));
  cursor_toggle_insert();
  EXPECT_EQ(cursor_mode, 2);
  EXPECT_EQ(shape(), std::make_pair(6, 7));
}

TEST_F(CursorTest, PositionsPassAsTheyCome) {
  cursor_set_pos(80, 24);
  int x = 0, y = 0;
  cursor_get_pos(&x, &y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 24);
}

}  // namespace
