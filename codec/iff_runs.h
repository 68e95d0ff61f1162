// Byte copies and fills for the ByteRun1 decoder. Most runs of a picture are
// a few pixels long, where a call to memcpy or memset costs more than the
// copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec {

inline void copy_run(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    std::memcpy(dst, src, n);
  }
}

inline void fill_run(std::uint8_t* dst, std::uint8_t value, std::size_t n) {
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = value;
  } else {
    std::memset(dst, value, n);
  }
}

}  // namespace codec
