// libFuzzer target: the IFF picture decoder on arbitrary files.
#include "codec/iff.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::array<std::uint8_t, codec::IFF_SCREEN_SIZE> screen;
  codec::IffPicture picture;
  codec::IFF2SCR(std::span<const std::uint8_t>(data, size), screen.data(), picture);
  return 0;
}
