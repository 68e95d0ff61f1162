#include "codec/iff_encode.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_order.h"

namespace codec {
namespace {

void patch_be32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char* tag) {
  append_bytes(out, reinterpret_cast<const std::uint8_t*>(tag), 4);
  const std::size_t at = out.size();
  append_be32(out, 0);
  return at;
}
void end_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
  patch_be32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
  if (out.size() % 2 != 0) out.push_back(0);  // chunks are padded to an even length
}

}  // namespace

void iff_pack_line(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && line[i + run] == line[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
      out.push_back(line[i]);
      i += run;
      continue;
    }
    std::size_t j = i;
    while (j < n && j - i < 128) {
      if (j + 2 < n && line[j] == line[j + 1] && line[j] == line[j + 2]) break;
      ++j;
    }
    out.push_back(static_cast<std::uint8_t>(j - i - 1));
    append_bytes(out, line.data() + i, j - i);
    i = j;
  }
}

bool iff_encode_pbm(int width, int height, std::span<const std::uint8_t> pixels,
                    std::span<const std::uint8_t> palette, std::vector<std::uint8_t>& out) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || width % 2 != 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
      palette.size() != 768) {
    return false;
  }
  out.clear();
  append_bytes(out, reinterpret_cast<const std::uint8_t*>("FORM"), 4);
  append_be32(out, 0);
  append_bytes(out, reinterpret_cast<const std::uint8_t*>("PBM "), 4);

  std::size_t at = begin_chunk(out, "BMHD");
  append_be16(out, static_cast<unsigned>(width));
  append_be16(out, static_cast<unsigned>(height));
  append_be16(out, 0);  // x
  append_be16(out, 0);  // y
  out.push_back(8);     // planes
  out.push_back(0);     // masking: none
  out.push_back(1);     // compression: ByteRun1
  out.push_back(0);     // pad
  append_be16(out, 0);  // transparent colour
  out.push_back(5);     // aspect 5:6, the 320x200 screen's
  out.push_back(6);
  append_be16(out, static_cast<unsigned>(std::max(width, 320)));
  append_be16(out, static_cast<unsigned>(std::max(height, 200)));
  end_chunk(out, at);

  at = begin_chunk(out, "CMAP");
  append_bytes(out, palette.data(), palette.size());
  end_chunk(out, at);

  at = begin_chunk(out, "BODY");
  for (int y = 0; y < height; ++y) {
    iff_pack_line(
        pixels.subspan(static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width)), out);
  }
  end_chunk(out, at);
  patch_be32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  return true;
}

}  // namespace codec
