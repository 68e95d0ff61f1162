// Writing FLI animations (magic 0xAF11, 320x200, 8 bits a pixel).
//
// The first frame carries the whole palette and a run-length screen
// (FLI_BRUN, or FLI_COPY when that is smaller); every later frame carries a
// colour chunk only for the entries that changed and a line-compressed delta
// (FLI_LC) only when pixels changed. After the last frame comes the ring
// frame, the change from the last frame back to the first, as FLI files
// have it (FLIH_FRAMES does not count it).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/fli.h"

namespace codec {

struct FliSourceFrame {
  std::span<const std::uint8_t> pixels;   // FLI_SCREEN_SIZE colour indices
  std::span<const std::uint8_t> palette;  // FLI_PALETTE_SIZE bytes, 0..63
};

// Encodes `frames` (at least one) with `speed` ticks (1/70 s) per frame.
// Returns false when there are no frames, more than 65535, or a frame has
// the wrong pixel or palette size.
bool fli_encode(std::span<const FliSourceFrame> frames, std::uint16_t speed,
                std::vector<std::uint8_t>& out);

// Chunk encoders, exposed for tests: each appends a whole chunk (header
// included) to `out`, or nothing when there is nothing to change.
void fli_encode_color(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> palette,
                      bool all, std::vector<std::uint8_t>& out);
void fli_encode_brun(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);
void fli_encode_lc(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> pixels,
                   std::vector<std::uint8_t>& out);

}  // namespace codec
