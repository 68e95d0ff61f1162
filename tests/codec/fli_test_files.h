// Small FLI files built by hand for the decoder and player tests: little-
// endian fields, chunks, frames and the 128-byte file header.
#pragma once

#include <cstdint>
#include <vector>

namespace fli_test {

using Bytes = std::vector<std::uint8_t>;

inline void le16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void le32(Bytes& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}
// A chunk: its 6-byte header (size, type) and `data`.
inline Bytes chunk(unsigned type, const Bytes& data) {
  Bytes b;
  le32(b, static_cast<std::uint32_t>(data.size() + 6));
  le16(b, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
// A frame: its 16-byte header (size, magic 0xF1FA, chunk count) and the chunks.
inline Bytes frame(const std::vector<Bytes>& chunks) {
  Bytes body;
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  le32(b, static_cast<std::uint32_t>(body.size() + 16));
  le16(b, 0xF1FA);
  le16(b, static_cast<unsigned>(chunks.size()));
  b.resize(16, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// A 320x200 file of `count` frames at `speed` ticks a frame; `frames` may
// hold more (the ring frame) or fewer than `count`.
inline Bytes fli_file(const std::vector<Bytes>& frames, unsigned count, unsigned speed,
                      unsigned magic = 0xAF11) {
  Bytes b;
  le32(b, 0);
  le16(b, magic);
  le16(b, count);
  le16(b, 320);
  le16(b, 200);
  le16(b, 8);
  le16(b, 0);
  le16(b, speed);
  b.resize(128, 0);
  for (const auto& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

}  // namespace fli_test
