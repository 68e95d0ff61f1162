// The pixel and colour decoders of FLI chunks. Each works on one chunk's data
// through a bounded reader and checks every write against the screen.
#include <algorithm>
#include <cstring>

#include "codec/byte_reader.h"
#include "codec/fli.h"
#include "codec/run_blocks.h"

namespace codec {

void fli_store_palette_run(void* palette768, int index, const std::uint8_t* rgb, int count) {
  auto* palette = static_cast<std::uint8_t*>(palette768);
  std::memcpy(palette + static_cast<std::size_t>(index) * 3, rgb,
              static_cast<std::size_t>(count) * 3);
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
        target.update_palette(target.palette_context, static_cast<int>(index),
                              rgb.data() + done * 3, static_cast<int>(run));
      }
      done += run;
      index = (index + run) & 255;
    }
  }
  return in.overrun() ? FliStatus::damaged : FliStatus::ok;
}

namespace {

// Scratch for one line of runs: a line's packets may run on past its 320
// pixels; those that reach past the scratch take the exact path.
constexpr std::size_t kScratch = 1024;
// A packet read in whole blocks: its two header bytes and up to 128 data
// bytes, rounded up.
constexpr std::size_t kPacketReach = 2 + 128 + blocks::BLOCK;

// The packets of one line written straight onto the screen, each read and
// write checked: the path for the packets near the end of the chunk data or
// of the screen, and past the scratch. `pos` is the screen offset the next
// packet's skip starts from.
template <bool WithSkip, bool PositiveRepeats>
FliStatus exact_packets(const std::uint8_t*& p, const std::uint8_t* end, unsigned packets,
                        std::size_t pos, std::uint8_t* screen) {
  constexpr std::size_t header = WithSkip ? 2 : 1;
  for (unsigned k = 0; k < packets; ++k) {
    if (static_cast<std::size_t>(end - p) < header) return FliStatus::damaged;
    if (WithSkip) pos += *p++;
    const int size = static_cast<std::int8_t>(*p++);
    // LC repeats on a negative size, BRUN on zero or positive; a repeat has
    // one data byte, even of size zero.
    const bool repeat = PositiveRepeats ? size >= 0 : size < 0;
    const auto n = static_cast<std::size_t>(size < 0 ? -size : size);
    if (n > 0 && pos + n > FLI_SCREEN_SIZE) return FliStatus::damaged;
    if (repeat) {
      if (p == end) return FliStatus::damaged;
      std::memset(screen + pos, *p++, n);
    } else {
      if (static_cast<std::size_t>(end - p) < n) return FliStatus::damaged;
      std::memcpy(screen + pos, p, n);
      p += n;
    }
    pos += n;
  }
  return FliStatus::ok;
}

}  // namespace

// Line-compressed changes: the first line, a line count, then per line a
// packet count and packets of (skip, signed size). A positive size copies
// that many bytes, a negative one repeats one byte. Each line starts 320
// bytes after the previous one, whatever its packets covered; a packet may
// run on into the following line but never past the screen.
//
// A line is expanded in a scratch buffer in whole blocks and copied back.
// The pixels a short skip passes over are copied into the scratch from the
// screen first, so they come back unchanged; a long skip is left out of what
// is copied back.
FliStatus SCAN_LINE(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  ByteReader in(data);
  const std::size_t first = in.u16le();
  const std::size_t lines = in.u16le();
  if (in.overrun()) return FliStatus::damaged;
  if (lines == 0) return FliStatus::ok;
  if (first + lines > static_cast<std::size_t>(FLI_SCREEN_HEIGHT)) return FliStatus::damaged;
  const auto rest = in.rest();
  const std::uint8_t* p = rest.data();
  const std::uint8_t* const end = p + rest.size();
  alignas(blocks::BLOCK) std::uint8_t scratch[kScratch];
  std::size_t line = first * FLI_SCREEN_WIDTH;
  for (std::size_t l = 0; l < lines; ++l, line += FLI_SCREEN_WIDTH) {
    if (p == end) return FliStatus::damaged;
    const unsigned packets = *p++;
    const std::uint8_t* const old = screen + line;
    // The scratch stands for the screen from `line` on, as far as it goes.
    const std::size_t room = std::min(kScratch, FLI_SCREEN_SIZE - line);
    std::size_t x = 0;     // scratch offset of the next packet
    std::size_t from = 0;  // where the part of the scratch to copy back starts
    unsigned k = 0;
    for (; k < packets; ++k) {
      if (static_cast<std::size_t>(end - p) < kPacketReach) break;
      const std::size_t skip = p[0];
      if (x + skip + 128 + blocks::BLOCK > room) break;
      const int size = static_cast<std::int8_t>(p[1]);
      if (skip <= blocks::BLOCK) {
        blocks::store(scratch + x, blocks::load(old + x));
      } else {
        // A long skip: what the scratch holds so far goes back now, and it
        // takes up again after the skip.
        std::memcpy(screen + line + from, scratch + from, x - from);
        from = x + skip;
      }
      x += skip;
      const bool literal = size > 0;
      const auto n = static_cast<std::size_t>(literal ? size : -size);
      blocks::put_run(scratch + x, p + 2, n, literal);
      p += 2 + (literal ? n : size < 0 ? 1 : 0);
      x += n;
    }
    std::memcpy(screen + line + from, scratch + from, x - from);
    if (k < packets) {
      const FliStatus status = exact_packets<true, false>(p, end, packets - k, line + x, screen);
      if (status != FliStatus::ok) return status;
    }
  }
  return FliStatus::ok;
}

// The whole screen run-length compressed: 200 lines, each a packet count and
// packets of a signed size: zero or positive repeats the next byte, negative
// copies that many bytes. Lines are expanded in the scratch as above.
FliStatus SCAN_BRUN(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  const std::uint8_t* p = data.data();
  const std::uint8_t* const end = p + data.size();
  alignas(blocks::BLOCK) std::uint8_t scratch[kScratch];
  std::size_t line = 0;
  for (int y = 0; y < FLI_SCREEN_HEIGHT; ++y, line += FLI_SCREEN_WIDTH) {
    if (p == end) return FliStatus::damaged;
    const unsigned packets = *p++;
    const std::size_t room = std::min(kScratch, FLI_SCREEN_SIZE - line);
    std::size_t x = 0;
    unsigned k = 0;
    for (; k < packets; ++k) {
      if (static_cast<std::size_t>(end - p) < kPacketReach) break;
      if (x + 128 + blocks::BLOCK > room) break;
      const int size = static_cast<std::int8_t>(p[0]);
      const bool literal = size < 0;
      const auto n = static_cast<std::size_t>(literal ? -size : size);
      blocks::put_run(scratch + x, p + 1, n, literal);
      p += 1 + (literal ? n : 1);
      x += n;
    }
    std::memcpy(screen + line, scratch, x);
    if (k < packets) {
      const FliStatus status = exact_packets<false, true>(p, end, packets - k, line + x, screen);
      if (status != FliStatus::ok) return status;
    }
  }
  return FliStatus::ok;
}

FliStatus fli_copy_chunk(std::span<const std::uint8_t> data, std::uint8_t* screen) {
  if (data.size() < FLI_SCREEN_SIZE) return FliStatus::damaged;
  std::memcpy(screen, data.data(), FLI_SCREEN_SIZE);
  return FliStatus::ok;
}

}  // namespace codec
