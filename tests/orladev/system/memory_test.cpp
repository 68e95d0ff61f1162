#include "orladev/system/memory.h"

#include <gtest/gtest.h>

#include "host/dos.h"
#include "tests/orladev/library_state.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    host::dos::configure_memory(200 * 1024);
  }
};

TEST_F(MemoryTest, NonPositiveSizesFailWithoutStatistics) {
  for (int size : {0, -5}) {
    mem_last_alloc_failed = 0;
    EXPECT_EQ(mem_get(size), nullptr);
    EXPECT_EQ(mem_last_alloc_failed, 1);
    EXPECT_EQ(mem_max_free_set, 0);
    EXPECT_EQ(mem_last_alloc_size, 0);
    EXPECT_EQ(mem_min_free, 100000000);
  }
}

TEST_F(MemoryTest, RequestsOneParagraphMoreThanTheWholeParagraphs) {
  struct Case {
    int size, bytes;
  };
  for (const Case c : {Case{15, 16}, Case{16, 32}, Case{1, 16}, Case{4000, 4016}}) {
    std::uint8_t* block = mem_get(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mem_block_size(block), c.bytes) << c.size;
    EXPECT_EQ(mem_free(block), 0);
  }
}

TEST_F(MemoryTest, StatisticsKeepTheFirstAndTheLowestAvailability) {
  const std::int32_t start = mem_conv_get_avail();
  std::uint8_t* a = mem_get(1000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(mem_max_free, start);
  EXPECT_EQ(mem_last_alloc_avail, start);
  EXPECT_EQ(mem_last_alloc_size, 1000);
  const std::int32_t low = mem_min_free;
  EXPECT_LT(low, start);
  std::uint8_t* b = mem_get(5000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mem_max_free, start) << "only the first call sets the high mark";
  EXPECT_LT(mem_min_free, low);
  mem_free(b);
  mem_free(a);
  std::uint8_t* c = mem_get(16);
  EXPECT_LT(mem_min_free, low) << "freeing does not raise the low-water mark";
  mem_free(c);
}

TEST_F(MemoryTest, FailedRequestSetsTheFlagAndReturnsNull) {
  EXPECT_EQ(mem_get(300 * 1024), nullptr);
  EXPECT_EQ(mem_last_alloc_failed, 1);
  std::uint8_t* ok = mem_get(64);
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(mem_last_alloc_failed, 0);
  mem_free(ok);
}

TEST_F(MemoryTest, SaveAndRestoreBracketTemporaryAllocations) {
  std::uint8_t* keep = mem_get(100);
  ASSERT_NE(keep, nullptr);
  mem_save_free();
  const std::int32_t saved = mem_min_free;
  std::uint8_t* temp = mem_get(50000);
  ASSERT_NE(temp, nullptr);
  EXPECT_LT(mem_min_free, saved);
  mem_free(temp);
  mem_restore_free();
  EXPECT_EQ(mem_min_free, saved);
  mem_free(keep);
}

TEST_F(MemoryTest, AdjustResizesAndFreeRefusesForeignPointers) {
  std::uint8_t* block = mem_get(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mem_adjust(block, 1000), 0);
  EXPECT_EQ(mem_block_size(block), 1008);
  EXPECT_EQ(mem_adjust(block, 900 * 1024), -1);
  int local = 0;
  EXPECT_EQ(mem_free(&local), -1);
  EXPECT_EQ(mem_free(block), 0);
  EXPECT_EQ(mem_free(block), -1) << "a block freed twice";
}

TEST_F(MemoryTest, WithoutXmsEverythingIsConventional) {
  EXPECT_EQ(xms_detect(), 0);
  EXPECT_EQ(xms_umb_get_avail(), 0);
  EXPECT_EQ(mem_get_avail(), mem_conv_get_avail());
  EXPECT_EQ(xms_umb_get(100), nullptr);
}

TEST_F(MemoryTest, UpperMemoryBlocksComeFirstWhenLargeEnough) {
  host::dos::configure_memory(200 * 1024, 128 * 1024);
  ASSERT_EQ(xms_detect(), -1);
  EXPECT_EQ(umb_max_free_set, 0);
  const std::int32_t umb = xms_umb_get_avail();
  EXPECT_GT(umb, 0);
  EXPECT_EQ(mem_get_avail(), std::max(umb, mem_conv_get_avail()));

  std::uint8_t* block = mem_get(65536);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(xms_umb_mark, 1);
  EXPECT_GE(xms_umb_list[0], 0xA000);
  EXPECT_EQ(umb_max_free, umb);
  EXPECT_LE(xms_umb_get_avail(), umb - 65536);
  EXPECT_EQ(umb_min_free, xms_umb_get_avail());
  EXPECT_EQ(mem_free(block), 1);
  EXPECT_EQ(xms_umb_mark, 0);

  // Too large for upper memory: conventional.
  std::uint8_t* big = mem_get(umb + 16);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(xms_umb_mark, 0);
  EXPECT_EQ(mem_free(big), 0);
}

TEST_F(MemoryTest, UpperBlockNotInTheListIsStillReleased) {
  host::dos::configure_memory(200 * 1024, 64 * 1024);
  ASSERT_EQ(xms_detect(), -1);
  std::uint16_t segment = 0, largest = 0;
  ASSERT_TRUE(host::dos::umb_allocate(4, segment, largest));
  const std::int32_t before = xms_umb_get_avail();
  EXPECT_EQ(xms_umb_free(host::dos::segment_pointer(segment)), 1);
  EXPECT_EQ(xms_umb_mark, 0);
  EXPECT_GT(xms_umb_get_avail(), before);
}

TEST_F(MemoryTest, TheListHoldsSixteenUpperBlocks) {
  host::dos::configure_memory(200 * 1024, 64 * 1024);
  ASSERT_EQ(xms_detect(), -1);
  for (int i = 0; i < XMS_UMB_LIST_SIZE; ++i) ASSERT_NE(xms_umb_get(17), nullptr) << i;
  EXPECT_EQ(xms_umb_get(17), nullptr);
  std::uint8_t* fallback = mem_get(17);
  ASSERT_NE(fallback, nullptr);
  std::uint16_t segment = 0;
  ASSERT_TRUE(host::dos::pointer_segment(fallback, segment));
  EXPECT_LT(segment, 0xA000) << "a full list sends requests to DOS memory";
}

TEST_F(MemoryTest, DisabledXmsIsNotLookedFor) {
  host::dos::configure_memory(200 * 1024, 64 * 1024);
  xms_disabled = 1;
  EXPECT_EQ(xms_detect(), 0);
  EXPECT_EQ(xms_umb_get_avail(), 0);
}

}  // namespace
