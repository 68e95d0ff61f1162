#include "codec/fli_encode.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_order.h"

namespace codec {
namespace {

constexpr int W = FLI_SCREEN_WIDTH;
constexpr int H = FLI_SCREEN_HEIGHT;
constexpr int MAX_PACKET = 127;

std::size_t begin_chunk(std::vector<std::uint8_t>& out, FliChunkType type) {
  const std::size_t start = out.size();
  append_le32(out, 0);
  append_le16(out, type);
  return start;
}
void end_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
  set_le32(out.data() + start, static_cast<std::uint32_t>(out.size() - start));
}

// Length of the run of equal bytes at p[0..n).
int run_length(const std::uint8_t* p, int n) {
  int k = 1;
  while (k < n && p[k] == p[0]) ++k;
  return k;
}

// Splits p[0..n) into packets: fill runs of 3 or more (negative for LC,
// positive for BRUN) and literal copies. `lc` selects the sign convention.
// Appends (size, data) pairs; returns the number of packets.
int encode_packets(const std::uint8_t* p, int n, bool lc, std::vector<std::uint8_t>& out,
                   bool with_skip_first, int skip_first) {
  int packets = 0;
  int i = 0;
  bool first = true;
  auto put_skip = [&] {
    if (lc) {
      out.push_back(static_cast<std::uint8_t>(first && with_skip_first ? skip_first : 0));
    }
    first = false;
  };
  while (i < n) {
    const int run = run_length(p + i, n - i);
    if (run >= 3) {
      const int len = std::min(run, MAX_PACKET);
      put_skip();
      out.push_back(static_cast<std::uint8_t>(lc ? -len : len));
      out.push_back(p[i]);
      i += len;
    } else {
      // literal up to the next run of 3 or more
      int j = i;
      while (j < n && j - i < MAX_PACKET && run_length(p + j, std::min(3, n - j)) < 3) ++j;
      if (j == i) j = i + 1;
      const int len = j - i;
      put_skip();
      out.push_back(static_cast<std::uint8_t>(lc ? len : -len));
      append_bytes(out, p + i, static_cast<std::size_t>(j - i));
      i = j;
    }
    ++packets;
  }
  return packets;
}

}  // namespace

void fli_encode_color(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> palette,
                      bool all, std::vector<std::uint8_t>& out) {
  if (all) {
    const std::size_t start = begin_chunk(out, FLI_COLOR);
    append_le16(out, 1);
    out.push_back(0);
    out.push_back(0);  // count 0: all 256 entries
    append_bytes(out, palette.data(), FLI_PALETTE_SIZE);
    end_chunk(out, start);
    return;
  }
  auto changed = [&](int i) {
    return std::memcmp(previous.data() + i * 3, palette.data() + i * 3, 3) != 0;
  };
  std::vector<std::uint8_t> body;
  unsigned packets = 0;
  int index = 0;  // the decoder's colour index after the last packet
  int i = 0;
  while (i < 256) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    // extend over short unchanged gaps: resending up to 2 entries is cheaper
    // than a new packet
    int end = i + 1;
    for (;;) {
      while (end < 256 && changed(end)) ++end;
      int gap = end;
      while (gap < 256 && gap - end < 3 && !changed(gap)) ++gap;
      if (gap < 256 && gap - end < 3 && changed(gap)) {
        end = gap;
      } else {
        break;
      }
    }
    body.push_back(static_cast<std::uint8_t>(i - index));
    body.push_back(static_cast<std::uint8_t>(end - i == 256 ? 0 : end - i));
    append_bytes(body, palette.data() + i * 3, static_cast<std::size_t>(end - i) * 3);
    ++packets;
    index = end;
    i = end;
  }
  if (packets == 0) return;
  const std::size_t start = begin_chunk(out, FLI_COLOR);
  append_le16(out, packets);
  append_bytes(out, body.data(), body.size());
  end_chunk(out, start);
}

void fli_encode_brun(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out) {
  const std::size_t start = begin_chunk(out, FLI_BRUN);
  for (int y = 0; y < H; ++y) {
    const std::size_t count_at = out.size();
    out.push_back(0);
    const int packets = encode_packets(pixels.data() + y * W, W, false, out, false, 0);
    out[count_at] = static_cast<std::uint8_t>(packets);  // at most 128 for a 320-pixel line
  }
  end_chunk(out, start);
}

void fli_encode_lc(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> pixels,
                   std::vector<std::uint8_t>& out) {
  auto line_changed = [&](int y) {
    return std::memcmp(previous.data() + y * W, pixels.data() + y * W, W) != 0;
  };
  int first = 0;
  while (first < H && !line_changed(first)) ++first;
  if (first == H) return;
  int last = H - 1;
  while (!line_changed(last)) --last;

  const std::size_t start = begin_chunk(out, FLI_LC);
  append_le16(out, static_cast<unsigned>(first));
  append_le16(out, static_cast<unsigned>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* prev = previous.data() + y * W;
    const std::uint8_t* cur = pixels.data() + y * W;
    const std::size_t count_at = out.size();
    out.push_back(0);
    int packets = 0;
    int x = 0;  // the decoder's position in the line
    for (;;) {
      int d = x;
      while (d < W && prev[d] == cur[d]) ++d;
      if (d == W) break;
      // the changed span, taking in gaps of up to 3 unchanged pixels
      int end = d + 1;
      for (;;) {
        while (end < W && prev[end] != cur[end]) ++end;
        int gap = end;
        while (gap < W && gap - end < 4 && prev[gap] == cur[gap]) ++gap;
        if (gap < W && gap - end < 4) {
          end = gap;
        } else {
          break;
        }
      }
      int skip = d - x;
      while (skip > 255) {  // a packet of size 0 only moves the position
        out.push_back(255);
        out.push_back(0);
        ++packets;
        skip -= 255;
      }
      packets += encode_packets(cur + d, end - d, true, out, true, skip);
      x = end;
    }
    if (packets > 255) {
      // cannot happen with the spans above (at most 80 packets a line), but
      // a line must never claim a wrong count: send it whole instead
      out.resize(count_at + 1);
      packets = encode_packets(cur, W, true, out, true, 0);
    }
    out[count_at] = static_cast<std::uint8_t>(packets);
  }
  end_chunk(out, start);
}

bool fli_encode(std::span<const FliSourceFrame> frames, std::uint16_t speed,
                std::vector<std::uint8_t>& out) {
  if (frames.empty() || frames.size() > 0xFFFF) return false;
  for (const auto& f : frames) {
    if (f.pixels.size() != FLI_SCREEN_SIZE || f.palette.size() != FLI_PALETTE_SIZE) return false;
  }
  out.assign(FLI_HEADER_SIZE, 0);
  set_le16(out.data() + 4, FLI_MAGIC);
  set_le16(out.data() + 6, static_cast<unsigned>(frames.size()));
  set_le16(out.data() + 8, W);
  set_le16(out.data() + 10, H);
  set_le16(out.data() + 12, 8);
  set_le16(out.data() + 16, speed);

  auto frame = [&](const FliSourceFrame* before, const FliSourceFrame& now) {
    const std::size_t start = out.size();
    append_le32(out, 0);
    append_le16(out, FRAME_MAGIC);
    append_le16(out, 0);
    out.resize(out.size() + 8, 0);
    unsigned chunks = 0;
    std::size_t mark = out.size();
    fli_encode_color(before != nullptr ? before->palette : now.palette, now.palette,
                     before == nullptr, out);
    if (out.size() != mark) ++chunks;
    mark = out.size();
    if (before != nullptr) fli_encode_lc(before->pixels, now.pixels, out);
    if (before == nullptr || out.size() - mark > FLI_SCREEN_SIZE) {
      // first frame, or a delta larger than the screen: send the whole screen
      out.resize(mark);
      fli_encode_brun(now.pixels, out);
      if (out.size() - mark > FLI_SCREEN_SIZE + CHUNK_HEADER_SIZE) {
        out.resize(mark);
        const std::size_t c = begin_chunk(out, FLI_COPY);
        append_bytes(out, now.pixels.data(), now.pixels.size());
        end_chunk(out, c);
      }
    }
    if (out.size() != mark) ++chunks;
    set_le32(out.data() + start, static_cast<std::uint32_t>(out.size() - start));
    set_le16(out.data() + start + 6, chunks);
  };

  frame(nullptr, frames[0]);
  for (std::size_t i = 1; i < frames.size(); ++i) frame(&frames[i - 1], frames[i]);
  frame(&frames.back(), frames[0]);  // the ring frame
  set_le32(out.data() + 0, static_cast<std::uint32_t>(out.size()));
  return true;
}

}  // namespace codec
