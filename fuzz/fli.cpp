// libFuzzer target: the FLI decoder on arbitrary files. The first bytes
// steer between a whole-file decode and a single frame's chunk walk, so the
// chunk decoders are reached without a valid file header too.
#include "codec/fli.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

codec::FliFileDecoder decoder;
std::array<std::uint8_t, codec::FLI_SCREEN_SIZE> screen;
std::array<std::uint8_t, codec::FLI_PALETTE_SIZE> palette;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (size >= 3 && data[0] == 'C') {
    // a frame's chunks: 'C', the chunk count, then the chunks
    const codec::FliTarget target{screen.data(), codec::fli_store_palette_run, palette.data()};
    codec::fli_decode_chunks(input.subspan(3), static_cast<std::uint16_t>(data[1] | data[2] << 8),
                             target);
    return 0;
  }
  if (decoder.open(input) != codec::FliStatus::ok) return 0;
  const int frames = decoder.header().FLIH_FRAMES + 1;
  for (int i = 0; i < frames && i < 1000; ++i) {
    if (decoder.next_frame() != codec::FliStatus::ok) break;
  }
  return 0;
}
