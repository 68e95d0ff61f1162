#include "codec/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

const std::array<std::uint8_t, 7> kData = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

TEST(ByteReader, ReadsBothByteOrders) {
  codec::ByteReader r(kData);
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16le(), 0x0302);
  EXPECT_EQ(r.u16be(), 0x0405);
  EXPECT_EQ(r.remaining(), 2u);
  EXPECT_FALSE(r.overrun());
  codec::ByteReader b(kData);
  EXPECT_EQ(b.u32be(), 0x01020304u);
  codec::ByteReader l(kData);
  EXPECT_EQ(l.u32le(), 0x04030201u);
  EXPECT_EQ(l.s8(), 0x05);
}

TEST(ByteReader, ReadsPastTheEndGiveZeroAndStick) {
  struct Case {
    const char* name;
    std::size_t skip_first;
    int (*read)(codec::ByteReader&);
  };
  const Case cases[] = {
      {"u8 at end", 7, [](codec::ByteReader& r) { return int{r.u8()}; }},
      {"u16le one short", 6, [](codec::ByteReader& r) { return int{r.u16le()}; }},
      {"u16be one short", 6, [](codec::ByteReader& r) { return int{r.u16be()}; }},
      {"u32le three short", 4, [](codec::ByteReader& r) { return static_cast<int>(r.u32le()); }},
      {"u32be one short", 4, [](codec::ByteReader& r) { return static_cast<int>(r.u32be()); }},
      {"bytes too many", 0,
       [](codec::ByteReader& r) { return static_cast<int>(r.bytes(8).size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codec::ByteReader r(kData);
    ASSERT_TRUE(r.skip(c.skip_first));
    EXPECT_EQ(c.read(r), 0);
    EXPECT_TRUE(r.overrun());
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.u8(), 0);  // stays at the end
    EXPECT_TRUE(r.overrun());
  }
}

TEST(ByteReader, ReadSeekAndSubReaderStayInBounds) {
  codec::ByteReader r(kData);
  std::array<std::uint8_t, 3> three{};
  EXPECT_TRUE(r.read(three));
  EXPECT_EQ(three, (std::array<std::uint8_t, 3>{1, 2, 3}));

  std::array<std::uint8_t, 5> five{9, 9, 9, 9, 9};
  EXPECT_FALSE(r.read(five));
  EXPECT_EQ(five, (std::array<std::uint8_t, 5>{}));
  EXPECT_TRUE(r.overrun());

  codec::ByteReader s(kData);
  EXPECT_TRUE(s.seek(5));
  EXPECT_EQ(s.peek_u8(), 6);
  EXPECT_FALSE(s.seek(8));
  EXPECT_TRUE(s.at_end());
  EXPECT_TRUE(s.overrun());

  codec::ByteReader t(kData);
  t.skip(2);
  codec::ByteReader chunk = t.sub(3);
  EXPECT_EQ(chunk.size(), 3u);
  EXPECT_EQ(chunk.u8(), 3);
  EXPECT_EQ(t.u8(), 6);
  codec::ByteReader clamped = t.sub(10);
  EXPECT_TRUE(t.overrun());
  EXPECT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped.rest().size(), 1u);
}

}  // namespace
