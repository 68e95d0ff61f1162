// copy_data: the bytes, the count and where both handles stand afterwards,
// for both ways it can copy (in the kernel, through a buffer), and at the
// end of the source.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/dos.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

// Bytes that differ at every position, so a shifted copy shows.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t v = 12345;
  for (char& c : s) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>(v >> 24);
  }
  return s;
}

std::uint32_t position_of(dos::Handle h) {
  std::uint32_t at = 0;
  EXPECT_TRUE(dos::seek(h, 0, dos::SeekOrigin::kCurrent, at));
  return at;
}

struct CopyCase {
  const char* name;
  std::size_t source_size;
  std::uint32_t from;    // source position
  std::uint32_t to;      // destination position (the destination holds that many bytes first)
  std::size_t count;     // asked for
  std::size_t expected;  // copied
};

class DosCopy : public dos_test::DosWorld, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(DosCopy, CopiesTheRangeAndMovesBothPositions) {
  const CopyCase& c = GetParam();
  map_c();
  const std::string source = pattern(c.source_size);
  put("c/source.dat", source);
  const std::string lead(c.to, 'x');
  put("c/dest.dat", lead);

  dos::Handle in = -1;
  dos::Handle out = -1;
  ASSERT_TRUE(dos::open("source.dat", dos::Access::kRead, in));
  ASSERT_TRUE(dos::open("dest.dat", dos::Access::kReadWrite, out));
  std::uint32_t at = 0;
  ASSERT_TRUE(dos::seek(in, static_cast<std::int32_t>(c.from), dos::SeekOrigin::kStart, at));
  ASSERT_TRUE(dos::seek(out, static_cast<std::int32_t>(c.to), dos::SeekOrigin::kStart, at));

  std::size_t done = 99;
  ASSERT_TRUE(dos::copy_data(in, out, c.count, done));
  EXPECT_EQ(done, c.expected);
  EXPECT_EQ(position_of(in), c.from + c.expected);
  EXPECT_EQ(position_of(out), c.to + c.expected);
  // The handles go on from there: a read continues the source, a write the copy.
  std::uint8_t next = 0;
  std::size_t got = 0;
  ASSERT_TRUE(dos::read(in, &next, 1, got));
  const std::size_t after = c.from + c.expected;
  EXPECT_EQ(got, after < source.size() ? 1u : 0u);
  if (got == 1) {
    EXPECT_EQ(static_cast<char>(next), source[after]);
  }
  ASSERT_TRUE(dos::write(out, "!", 1, got));
  ASSERT_TRUE(dos::close(in));
  ASSERT_TRUE(dos::close(out));

  EXPECT_EQ(get("c/dest.dat"), lead + source.substr(c.from, c.expected) + "!");
}

INSTANTIATE_TEST_SUITE_P(Ranges, DosCopy,
                         ::testing::Values(
                             // Positions alike within a page: the kernel copies.
                             CopyCase{"AlignedFromTheStart", 300000, 0, 0, 300000, 300000},
                             CopyCase{"AlignedWithinThePage", 300000, 4096 + 100, 100, 200000,
                                      200000},
                             // Positions unlike within a page: copied through a buffer.
                             CopyCase{"OddSourceOffset", 300000, 12345, 0, 250000, 250000},
                             CopyCase{"OddDestinationOffset", 300000, 0, 7, 250000, 250000},
                             CopyCase{"SmallerThanAPage", 20000, 5000, 3, 100, 100},
                             CopyCase{"StartsInTheLastPage", 20000, 19990, 0, 5, 5},
                             // Asked for more than the source holds: up to its end.
                             CopyCase{"PastTheEndAligned", 10000, 4096, 0, 20000, 10000 - 4096},
                             CopyCase{"PastTheEndOdd", 10000, 1001, 0, 20000, 10000 - 1001},
                             CopyCase{"AtTheEnd", 10000, 10000, 5, 100, 0},
                             CopyCase{"NothingAsked", 10000, 33, 0, 0, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
