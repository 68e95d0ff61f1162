// The pixel and colour decoders of FLI chunks. Each works on one chunk's data
// through a bounded reader and checks every write against the screen.
#include <algorithm>
#include <cstring>

#include "codec/byte_reader.h"
#include "codec/fli.h"

namespace codec {

void fli_store_palette_run(void* palette768, int index, const std::uint8_t* rgb, int count) {
  auto* palette = static_cast<std::uint8_t*>(palette768);
  std::memcpy(palette + static_cast<std::size_t>(index) * 3, rgb, static_cast<std::size_t>(count) * 3);
}

// Packets of colours: a skip byte added to the colour index, a count byte
// (0 meaning 256) and count x 3 bytes. The colour index is 8 bits wide, as
// the DAC's index register is, so a run that passes entry 255 goes on at 0.
FliStatus SCAN_COLORMAP(std::span<const std::uint8_t> data, const FliTarget& target) {
  ByteReader in(data);
  const unsigned packets = in.u16le();
  unsigned index = 0;
  for (unsigned p = 0; p < packets; ++p) {
    index = (index + in.u8()) & 255;
    unsigned count = in.u8();
    if (count == 0) count = 256;
    const auto rgb = in.bytes(count * 3);
    if (in.overrun()) return FliStatus::damaged;
    unsigned done = 0;
    while (done < count) {
      const unsigned run = std::min(count - done, 256 - index);
      if (target.update_palette != nullptr) {
        target.update_palette(target.palette_context, static_cast<int>(index), rgb.data() + done * 3,
                              static_cast<int>(run));
      }
      done += run;
      index = (index + run) & 255;
    }
  }
  return in.overrun() ? FliStatus::damaged : FliStatus::ok;
}

// Line-compressed changes: the first line, a line count, then per line a
// packet count and packets of (skip, signed size). A positive size copies
// that many bytes, a negative one repeats one byte. Each line starts 320
// bytes after the previous one, whatever its packets covered; a packet may
// run on into the following line but never past the screen.
FliStatus SCAN_LINE(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  ByteReader in(data);
  const std::size_t first = in.u16le();
  const std::size_t lines = in.u16le();
  if (in.overrun()) return FliStatus::damaged;
  if (lines == 0) return FliStatus::ok;
  if (first + lines > static_cast<std::size_t>(FLI_SCREEN_HEIGHT)) return FliStatus::damaged;
  // The packets are read from the reader's remaining span, every access
  // checked against its end.
  const auto rest = in.rest();
  const std::uint8_t* p = rest.data();
  const std::uint8_t* const end = p + rest.size();
  std::size_t line = first * FLI_SCREEN_WIDTH;
  for (std::size_t l = 0; l < lines; ++l, line += FLI_SCREEN_WIDTH) {
    if (p == end) return FliStatus::damaged;
    const unsigned packets = *p++;
    std::size_t pos = line;
    for (unsigned k = 0; k < packets; ++k) {
      if (end - p < 2) return FliStatus::damaged;
      pos += p[0];
      const int size = static_cast<std::int8_t>(p[1]);
      p += 2;
      if (size > 0) {
        const auto n = static_cast<std::size_t>(size);
        if (static_cast<std::size_t>(end - p) < n || pos + n > FLI_SCREEN_SIZE) return FliStatus::damaged;
        std::memcpy(screen + pos, p, n);
        p += n;
        pos += n;
      } else if (size < 0) {
        const auto n = static_cast<std::size_t>(-size);
        if (p == end || pos + n > FLI_SCREEN_SIZE) return FliStatus::damaged;
        std::memset(screen + pos, *p++, n);
        pos += n;
      }
    }
  }
  return FliStatus::ok;
}

// The whole screen run-length compressed: 200 lines, each a packet count and
// packets of a signed size: zero or positive repeats the next byte, negative
// copies that many bytes.
FliStatus SCAN_BRUN(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  ByteReader in(data);
  std::size_t line = 0;
  for (int y = 0; y < FLI_SCREEN_HEIGHT; ++y, line += FLI_SCREEN_WIDTH) {
    const unsigned packets = in.u8();
    std::size_t pos = line;
    for (unsigned p = 0; p < packets; ++p) {
      const int size = in.s8();
      if (size >= 0) {
        const auto n = static_cast<std::size_t>(size);
        const std::uint8_t value = in.u8();
        if (in.overrun() || pos + n > FLI_SCREEN_SIZE) return FliStatus::damaged;
        std::memset(screen + pos, value, n);
        pos += n;
      } else {
        const auto n = static_cast<std::size_t>(-size);
        const auto src = in.bytes(n);
        if (in.overrun() || pos + n > FLI_SCREEN_SIZE) return FliStatus::damaged;
        std::memcpy(screen + pos, src.data(), n);
        pos += n;
      }
    }
    if (in.overrun()) return FliStatus::damaged;
  }
  return FliStatus::ok;
}

FliStatus fli_copy_chunk(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  if (data.size() < FLI_SCREEN_SIZE) return FliStatus::damaged;
  std::memcpy(screen, data.data(), FLI_SCREEN_SIZE);
  return FliStatus::ok;
}

}  // namespace codec
