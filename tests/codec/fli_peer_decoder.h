// libavcodec as the peer decoder of the cross-checks: FLI/FLC through its
// flic decoder, IFF pictures through its iff decoder, each frame as palette
// indices and a 256-entry palette (8-bit components).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;          // width * height indices
  std::array<std::uint32_t, 256> palette{};  // 0xAARRGGBB as libavutil stores it
  // Pictures libavcodec gives in true colour (HAM, masked bit planes):
  // width * height 0xRRGGBB values, and `pixels` empty.
  std::vector<std::uint32_t> rgb;
};

// Decodes every frame of the file with libavformat/libavcodec. False with
// `error` set when the file cannot be opened or is not a palette video
// (unless `true_colour` lets 32-bit RGB frames through, into Frame::rgb).
bool decode_file(const std::string& path, std::vector<Frame>& frames, std::string& error,
                 bool true_colour = false);

// The colour a frame shows at (x, y), 0xRRGGBB.
std::uint32_t colour_at(const Frame& frame, int x, int y);

// The md5 of `size` bytes as 32 lower-case hex digits (libavutil's md5).
std::string md5_hex(const void* data, std::size_t size);

// The palette md5 in the form the reference lists give: 256 x BGRA
// little-endian, built from a 6-bit palette the way libavcodec's flic
// decoder scales it (v << 2 | v >> 4, alpha FFh).
std::string fli_palette_md5(const std::uint8_t* palette768);

}  // namespace peer
