// Writing IFF "PBM " pictures: one byte per pixel, ByteRun1 lines, with the
// BMHD, CMAP and BODY chunks the player reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace codec {

// Appends the ByteRun1 form of one line to `out`.
void iff_pack_line(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out);

// Encodes a width x height picture (`pixels` row by row) and its palette
// (768 bytes, 0..255). The width must be even, because the player reads
// exactly `width` bytes a line while the IFF standard pads lines to an even
// length. Returns false on a bad size.
bool iff_encode_pbm(int width, int height, std::span<const std::uint8_t> pixels,
                    std::span<const std::uint8_t> palette, std::vector<std::uint8_t>& out);

}  // namespace codec
