// The conventional-memory arena and the upper memory blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/dos.h"

namespace dos = host::dos;

namespace {

class DosMemory : public ::testing::Test {
 protected:
  void SetUp() override { dos::reset(); }
  void TearDown() override { dos::reset(); }
  static std::uint16_t alloc(std::uint16_t paragraphs) {
    std::uint16_t seg = 0;
    std::uint16_t largest = 0;
    EXPECT_TRUE(dos::allocate(paragraphs, seg, largest)) << paragraphs;
    return seg;
  }
};

TEST(DosMemorySize, ParsesBytesAndKilobytes) {
  EXPECT_EQ(dos::parse_memory_size("614400"), 614400u);
  EXPECT_EQ(dos::parse_memory_size("600K"), 614400u);
  EXPECT_EQ(dos::parse_memory_size("600k"), 614400u);
  EXPECT_EQ(dos::parse_memory_size("0"), 0u);
  for (const char* bad : {"", "K", "-5", "12M", "1.5K", "99999999999", " 600K"}) {
    EXPECT_EQ(dos::parse_memory_size(bad), std::nullopt) << bad;
  }
}

TEST_F(DosMemory, DefaultArenaHasTheDocumentedFreeBlock) {
  EXPECT_EQ(dos::largest_free_block(), dos::kDefaultFreeMemory / 16);
  // The program's own block: its control block is the paragraph before the PSP.
  std::uint8_t* mcb = dos::segment_pointer(dos::psp_segment() - 1);
  ASSERT_NE(mcb, nullptr);
  EXPECT_EQ(mcb[0], 'M');
  EXPECT_EQ(mcb[1] | (mcb[2] << 8), dos::psp_segment());
  const int program_paragraphs = mcb[3] | (mcb[4] << 8);
  EXPECT_EQ(program_paragraphs, 0x800);
  EXPECT_FALSE(dos::xms_present());
  EXPECT_EQ(dos::umb_largest_free(), 0);
}

TEST_F(DosMemory, AllocateFreeAndReuseFirstFit) {
  const std::uint16_t all = dos::largest_free_block();
  std::uint16_t a = alloc(0x100);
  std::uint16_t b = alloc(0x200);
  EXPECT_EQ(b, a + 0x100 + 1);  // blocks follow each other with one control paragraph
  EXPECT_EQ(dos::largest_free_block(), all - 0x300 - 2);
  ASSERT_TRUE(dos::free_block(a));
  EXPECT_EQ(alloc(0x80), a);  // first fit reuses the hole
  EXPECT_TRUE(dos::free_block(b));
  EXPECT_TRUE(dos::free_block(a));
  EXPECT_EQ(dos::largest_free_block(), all);  // neighbours merge again
}

TEST_F(DosMemory, FailuresAnswerTheLargestBlock) {
  dos::configure_memory(64 * 1024);
  const std::uint16_t all = dos::largest_free_block();
  EXPECT_EQ(all, 0x1000);
  std::uint16_t seg = 0;
  std::uint16_t largest = 0;
  EXPECT_FALSE(dos::allocate(0xFFFF, seg, largest));
  EXPECT_EQ(dos::last_error(), dos::kNotEnoughMemory);
  EXPECT_EQ(largest, all);
  // Exhaustion: allocate until nothing is left.
  int blocks = 0;
  while (dos::allocate(0xFF, seg, largest)) ++blocks;
  EXPECT_EQ(blocks, 16);  // 16 x (255 + 1) paragraphs fill 4096
  EXPECT_EQ(largest, 0);
  EXPECT_TRUE(dos::allocate(
      0, seg, largest));  // the empty block left at the end still answers 0 paragraphs
}

TEST_F(DosMemory, FreeOfSomethingElseIsRefused) {
  std::uint16_t a = alloc(0x10);
  EXPECT_FALSE(dos::free_block(a + 1));
  EXPECT_EQ(dos::last_error(), dos::kInvalidBlock);
  EXPECT_FALSE(dos::free_block(0x1234));
  EXPECT_TRUE(dos::free_block(a));
  EXPECT_FALSE(dos::free_block(a));  // twice
  EXPECT_EQ(dos::last_error(), dos::kInvalidBlock);
}

TEST_F(DosMemory, ResizeGrowsIntoFreeSpaceShrinksAndRefuses) {
  std::uint16_t a = alloc(0x10);
  std::uint16_t b = alloc(0x10);
  std::uint16_t largest = 0;
  EXPECT_FALSE(dos::resize_block(a, 0x20, largest));  // b is in the way
  EXPECT_EQ(dos::last_error(), dos::kNotEnoughMemory);
  EXPECT_EQ(largest, 0x10);
  ASSERT_TRUE(dos::free_block(b));
  EXPECT_TRUE(dos::resize_block(a, 0x20, largest));
  EXPECT_TRUE(dos::resize_block(a, 0x08, largest));
  EXPECT_EQ(alloc(0x10), a + 0x08 + 1);  // the cut-off tail is free again
  EXPECT_FALSE(dos::resize_block(0x0050, 1, largest));
  EXPECT_EQ(dos::last_error(), dos::kInvalidBlock);
  // The program's own block can be resized like the run-time library does.
  EXPECT_TRUE(dos::resize_block(dos::psp_segment(), 0x400, largest));
}

TEST_F(DosMemory, OverwrittenControlBlockIsDetected) {
  std::uint16_t a = alloc(0x10);
  std::uint8_t* p = dos::segment_pointer(a);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAA, 0x10 * 16 + 1);  // one byte into the next control block
  std::uint16_t seg = 0;
  std::uint16_t largest = 0;
  EXPECT_FALSE(dos::allocate(1, seg, largest));
  EXPECT_EQ(dos::last_error(), dos::kArenaTrashed);
}

TEST_F(DosMemory, MemorySettingIsClampedBelowA000) {
  dos::configure_memory(10 * 1024 * 1024);
  EXPECT_EQ(dos::largest_free_block() * 16u, 618464u);
  std::uint16_t seg = 0;
  std::uint16_t largest = 0;
  ASSERT_TRUE(dos::allocate(dos::largest_free_block(), seg, largest));
  EXPECT_LT(seg + 618464u / 16, 0xA000u + 1);
  std::uint8_t* p = dos::segment_pointer(seg);
  std::memset(p, 1, 618464);  // the whole block is addressable
}

TEST_F(DosMemory, PointersAndSegmentsMapBothWays) {
  std::uint16_t a = alloc(4);
  std::uint8_t* p = dos::segment_pointer(a);
  std::uint16_t back = 0;
  ASSERT_TRUE(dos::pointer_segment(p, back));
  EXPECT_EQ(back, a);
  EXPECT_FALSE(dos::pointer_segment(p + 1, back));
  int local = 0;
  EXPECT_FALSE(dos::pointer_segment(&local, back));
  EXPECT_EQ(dos::segment_pointer(0x0000), nullptr);
  EXPECT_EQ(dos::segment_pointer(0xB800), nullptr);
}

TEST_F(DosMemory, UpperMemoryBlocks) {
  dos::configure_memory(dos::kDefaultFreeMemory, 64 * 1024);
  ASSERT_TRUE(dos::xms_present());
  EXPECT_EQ(dos::umb_largest_free(), 0x1000);
  std::uint16_t a = 0, b = 0, largest = 0;
  ASSERT_TRUE(dos::umb_allocate(0x800, a, largest));
  EXPECT_GE(a, 0xA000);
  ASSERT_TRUE(dos::umb_allocate(0x400, b, largest));
  EXPECT_FALSE(dos::umb_allocate(0x401, b, largest));
  EXPECT_EQ(largest, 0x400);
  ASSERT_NE(dos::segment_pointer(a), nullptr);
  std::memset(dos::segment_pointer(a), 0, 0x800 * 16);
  std::uint16_t back = 0;
  ASSERT_TRUE(dos::pointer_segment(dos::segment_pointer(b), back));
  EXPECT_EQ(back, b);
  EXPECT_TRUE(dos::umb_free(a));
  EXPECT_FALSE(dos::umb_free(a));
  EXPECT_FALSE(dos::umb_free(0xB000));
  EXPECT_EQ(dos::umb_largest_free(), 0x800);
}

}  // namespace
