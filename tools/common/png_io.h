// Reading and writing 8-bit palette PNG files for the kit's tools.
//
// The tools work on palette pictures only (the screen is 320x200 with 256
// colours), so a PNG in any other colour type is refused with a reason instead
// of being converted behind the user's back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/dac_colour.h"

namespace tools {

// An indexed picture: one byte per pixel, a palette of 256 RGB entries with
// 8 bits per component (entries past `palette_size` are black).
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;         // width * height colour indices
  std::array<std::uint8_t, 768> palette{};  // 256 x (R, G, B), 0..255
  int palette_size = 0;                     // entries the file defined
};

// Reads a palette PNG (bit depth 1, 2, 4 or 8; smaller depths are unpacked to
// one byte per pixel). Returns false with `error` set on failure, a file that
// is not a PNG, or a PNG that is not a palette picture.
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error);

// Writes `image` as an 8-bit palette PNG with all 256 palette entries.
bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error);

// Palette scale helpers: VGA DAC values are 6-bit (0..63), shown as every
// other picture of the kit shows them (codec/dac_colour.h).
inline std::uint8_t dac_to_8bit(std::uint8_t v) {
  return codec::dac_colour::to_8bit(v);
}
inline std::uint8_t rgb8_to_dac(std::uint8_t v) {
  return static_cast<std::uint8_t>(v >> 2);
}

}  // namespace tools
