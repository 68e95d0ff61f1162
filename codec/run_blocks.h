// Runs written in 16-byte blocks, for the run-length decoders (ByteRun1
// lines, FLI BRUN and LC chunks).
//
// Most runs of a picture are a few bytes long, and they come as a mix of
// literal runs and repeated bytes that no branch predictor follows. The
// decoders therefore expand a line into a scratch buffer with room to spare,
// where a run of up to 16 bytes is a single unconditional block store and a
// literal run and a repeated byte are told apart by a mask instead of a
// branch. The bytes a block writes past the end of its run are scratch: the
// next run overwrites them, or they lie past what the decoder copies back to
// the screen. Callers make sure a whole run, rounded up to 16 bytes, lies
// inside both the input and the scratch before they call `put_run`; near the
// end of either they take an exact, byte-checked path instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec::blocks {

inline constexpr std::size_t BLOCK = 16;

// Sixteen bytes as one vector value (GCC and Clang vector extension: SSE2 on
// x86-64, NEON on ARM, plain code elsewhere).
using Block = std::uint8_t __attribute__((vector_size(BLOCK)));

inline Block load(const std::uint8_t* p) {
  Block b;
  std::memcpy(&b, p, BLOCK);
  return b;
}

inline void store(std::uint8_t* p, Block b) {
  std::memcpy(p, &b, BLOCK);
}

inline Block splat(std::uint8_t value) {
  Block b = {};
  return b + value;
}

// Writes a run of `n` bytes at `dst`: the bytes at `src` when `literal`, else
// `n` copies of src[0]. Reads and writes whole blocks: up to n rounded up to
// 16 bytes (at least 16), so both sides need that much room.
inline void put_run(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, bool literal) {
  const Block mask = splat(static_cast<std::uint8_t>(literal ? 0xFF : 0x00));
  const Block fill = splat(src[0]);
  store(dst, (load(src) & mask) | (fill & ~mask));
  if (n > BLOCK) [[unlikely]] {
    if (literal) {
      for (std::size_t i = BLOCK; i < n; i += BLOCK) store(dst + i, load(src + i));
    } else {
      for (std::size_t i = BLOCK; i < n; i += BLOCK) store(dst + i, fill);
    }
  }
}

}  // namespace codec::blocks
