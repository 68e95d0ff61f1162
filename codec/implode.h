// Encoder of the PKWARE Data Compression Library "implode" stream format.
//
// Writes complete streams (header, tokens, end-of-stream code) that any
// decoder of the format reads back exactly. The choice of matches is our
// own (hash chains with a one-step lazy check, priced in bits), so the bytes
// differ from what PKWARE's or StormLib's compressor writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codec {

enum class ImplodeMode : std::uint8_t {
  binary = 0,  // literals as 8 raw bits: any data
  ascii = 1,   // literals with the fixed text code: plain text
};

// Compresses `in` in one go. `dict_size` is 1024, 2048 or 4096.
std::vector<std::uint8_t> implode(std::span<const std::uint8_t> in,
                                  ImplodeMode mode = ImplodeMode::binary,
                                  unsigned dict_size = 4096);

// True for the dictionary sizes the format has.
constexpr bool implode_dict_size_valid(unsigned dict_size) {
  return dict_size == 1024 || dict_size == 2048 || dict_size == 4096;
}

}  // namespace codec
