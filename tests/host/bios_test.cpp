#include "host/bios.h"

#include <gtest/gtest.h>

namespace host::bios {
namespace {

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
};

TEST_F(BiosTest, StartsAsColourTextMode3With25Rows) {
  EXPECT_EQ(video_mode(), 3);
  EXPECT_EQ(data_area_video_mode(), 3);
  EXPECT_EQ(text_rows(), 25);
  EXPECT_EQ(equipment_byte() & 0x30, 0x20);
  const std::uint8_t* mem = segment_memory(kColorTextSegment);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(mem[0], 0x20);
  EXPECT_EQ(mem[1], 0x07);
  EXPECT_EQ(segment_memory(0x1234), nullptr);
}

}  // namespace
}  // namespace host::bios
