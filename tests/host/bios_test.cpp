#include "host/bios.h"

#include <gtest/gtest.h>

namespace host::bios {
namespace {

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
};

bool blank_text(const std::uint8_t* mem) {
  for (int i = 0; i < kTextSegmentBytes; i += 2) {
    if (mem[i] != 0x20 || mem[i + 1] != 0x07) return false;
  }
  return true;
}

TEST_F(BiosTest, StartsAsColourTextMode3With25Rows) {
  EXPECT_EQ(video_mode(), 3);
  EXPECT_EQ(data_area_video_mode(), 3);
  EXPECT_EQ(text_rows(), 25);
  EXPECT_EQ(equipment_byte() & 0x30, 0x20);
  EXPECT_TRUE(blank_text(segment_memory(kColorTextSegment)));
  EXPECT_NE(segment_memory(kMonoTextSegment), nullptr);
  EXPECT_NE(segment_memory(kGraphicsSegment), nullptr);
  EXPECT_EQ(segment_memory(0x1234), nullptr);
}

TEST_F(BiosTest, ModeSetClearsTheModesMemoryOnly) {
  std::uint8_t* colour = segment_memory(kColorTextSegment);
  std::uint8_t* mono = segment_memory(kMonoTextSegment);
  std::uint8_t* vga = segment_memory(kGraphicsSegment);
  colour[kTextSegmentBytes - 2] = 'X';
  mono[0] = 'Y';
  vga[kGraphicsSegmentBytes - 1] = 9;
  set_cursor_position(10, 10);

  set_video_mode(7);
  EXPECT_EQ(video_mode(), 7);
  EXPECT_EQ(data_area_video_mode(), 7);
  EXPECT_TRUE(blank_text(mono));
  EXPECT_EQ(colour[kTextSegmentBytes - 2], 'X');  // the other adapter keeps its cells
  int x = -1;
  int y = -1;
  cursor_position(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  set_video_mode(0x13);
  EXPECT_EQ(video_mode(), 0x13);
  EXPECT_EQ(vga[kGraphicsSegmentBytes - 1], 0);

  set_video_mode(3);
  EXPECT_TRUE(blank_text(colour));
}

TEST_F(BiosTest, FontsSelectRowsInColourTextModesOnly) {
  load_rom_font(50);
  EXPECT_EQ(text_rows(), 50);
  load_rom_font(43);  // only 50 asks for the 8x8 font
  EXPECT_EQ(text_rows(), 25);
  load_rom_font(50);
  set_video_mode(3);  // a mode set returns to 25 rows
  EXPECT_EQ(text_rows(), 25);
  set_video_mode(7);
  load_rom_font(50);
  EXPECT_EQ(text_rows(), 25);
  set_video_mode(0x13);
  load_rom_font(50);
  EXPECT_EQ(text_rows(), 25);
}

TEST_F(BiosTest, CursorAndDataAreaKeepWhatIsSet) {
  set_cursor_shape(0x20, 0x20);
  int start = 0;
  int end = 0;
  cursor_shape(start, end);
  EXPECT_EQ(start, 0x20);
  EXPECT_EQ(end, 0x20);
  set_cursor_position(80, 24);  // the column after a full line is a valid request
  int x = 0;
  int y = 0;
  cursor_position(x, y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 24);

  equipment_byte() = static_cast<std::uint8_t>((equipment_byte() & ~0x30) | 0x30);
  EXPECT_EQ(equipment_byte() & 0x30, 0x30);
  reset();
  EXPECT_EQ(equipment_byte() & 0x30, 0x20);
  cursor_shape(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
}

}  // namespace
}  // namespace host::bios
