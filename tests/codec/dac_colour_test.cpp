#include "codec/dac_colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using codec::dac_colour::Rgb;

TEST(DacColour, EveryComponentIsTheNearestEightBitValue) {
  for (int v = 0; v < 64; ++v) {
    const double exact = v * 255.0 / 63.0;
    const int got = codec::dac_colour::to_8bit(static_cast<std::uint8_t>(v));
    EXPECT_LE(std::abs(got - exact), 0.5) << "DAC value " << v;
    // The upper two bits of a written byte are not part of the colour.
    EXPECT_EQ(codec::dac_colour::to_8bit(static_cast<std::uint8_t>(v | 0xC0)), got);
  }
  EXPECT_EQ(codec::dac_colour::to_8bit(0), 0);
  EXPECT_EQ(codec::dac_colour::to_8bit(63), 255);
}

TEST(DacColour, TablesKeepEachEntryInItsPlace) {
  codec::dac_colour::Table dac{};
  for (std::size_t i = 0; i < dac.size(); ++i) {
    dac[i] = Rgb{static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64),
                 static_cast<std::uint8_t>(63 - i % 64)};
  }
  const auto rgb = codec::dac_colour::rgb_table(dac);
  const auto packed = codec::dac_colour::packed_table(dac, 0xFF);
  for (std::size_t i = 0; i < dac.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(rgb[i][c], codec::dac_colour::to_8bit(dac[i][c])) << i << "/" << c;
    }
    EXPECT_EQ(packed[i], 0xFF000000u | (std::uint32_t{rgb[i][0]} << 16) |
                             (std::uint32_t{rgb[i][1]} << 8) | rgb[i][2])
        << i;
  }
}

}  // namespace
