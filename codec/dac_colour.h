// VGA DAC colours on a modern 8-bit scale: the one conversion every picture
// the kit writes or shows uses (PNG files, video files, windows, terminals).
// A DAC component is 6 bits (0 to 63); v becomes (v * 255 + 31) / 63, the
// nearest 8-bit value, so 0 stays 0 and 63 becomes 255.
#pragma once

#include <array>
#include <cstdint>

namespace codec::dac_colour {

using Rgb = std::array<std::uint8_t, 3>;  // one DAC entry or one 8-bit colour
using Table = std::array<Rgb, 256>;       // a DAC, or its 8-bit colours

// One component; the upper two bits of `v` are ignored, as the DAC does.
constexpr std::uint8_t to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

constexpr Rgb to_rgb(const Rgb& dac) {
  return {to_8bit(dac[0]), to_8bit(dac[1]), to_8bit(dac[2])};
}

// 0xRRGGBB.
constexpr std::uint32_t to_packed(const Rgb& dac) {
  return (std::uint32_t{to_8bit(dac[0])} << 16) | (std::uint32_t{to_8bit(dac[1])} << 8) |
         to_8bit(dac[2]);
}

// Every entry of a DAC in 8-bit colours.
constexpr Table rgb_table(const Table& dac) {
  Table rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = to_rgb(dac[i]);
  return rgb;
}

// Every entry as 0xRRGGBB, with `alpha` in the top byte.
constexpr std::array<std::uint32_t, 256> packed_table(const Table& dac, std::uint8_t alpha = 0) {
  std::array<std::uint32_t, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = (std::uint32_t{alpha} << 24) | to_packed(dac[i]);
  }
  return out;
}

}  // namespace codec::dac_colour
