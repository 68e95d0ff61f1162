// The IFF picture walk (tag search, BMHD, CMAP, BODY) and its ByteRun1 lines.
#include "codec/iff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/run_blocks.h"

namespace codec {

const char* iff_status_message(IffStatus status) {
  switch (status) {
    case IffStatus::ok:
      return "";
    case IffStatus::no_bmhd:
      return "no BMHD chunk";
    case IffStatus::no_cmap:
      return "no CMAP chunk after the BMHD chunk";
    case IffStatus::no_body:
      return "no BODY chunk after the CMAP chunk";
    case IffStatus::truncated:
      return "picture data ends early";
    case IffStatus::ham:
      return "HAM pictures are not shown (one palette colour per pixel only)";
    case IffStatus::extra_halfbrite:
      return "extra half-brite pictures are not shown (one palette colour per pixel only)";
    case IffStatus::planes:
      return "bit planes outside 1 to 8";
    case IffStatus::compression:
      return "unknown compression (0 and 1 are read)";
  }
  return "damaged picture";
}

std::size_t FINDSTR(std::span<const std::uint8_t> file, std::size_t pos, const char tag[4]) {
  if (pos >= file.size()) return IFF_NOT_FOUND;
  const auto* t = reinterpret_cast<const std::uint8_t*>(tag);
  const auto found =
      std::search(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end(), t, t + 4);
  if (found == file.end()) return IFF_NOT_FOUND;
  const std::size_t data = static_cast<std::size_t>(found - file.begin()) + 8;
  return data <= file.size() ? data : IFF_NOT_FOUND;
}

namespace {

// A ByteRun1 control byte n: 0..127 copies the next n + 1 bytes, -1..-127
// repeats the next byte 1 - n times, -128 does nothing.
struct ByteRun {
  std::size_t length;    // pixels the run draws
  std::size_t consumed;  // input bytes, the control byte included
  bool literal;
};

inline ByteRun byte_run(std::uint8_t control) {
  const int n = static_cast<std::int8_t>(control);
  if (n >= 0) return {static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 2, true};
  if (n == -128) return {0, 1, false};
  return {static_cast<std::size_t>(1 - n), 2, false};
}

// Room in the scratch line: a run starts before the screen's edge and draws
// at most 128 pixels, in whole blocks.
constexpr std::size_t kScratch = IFF_SCREEN_WIDTH + 128 + blocks::BLOCK;
// Input a run may read in whole blocks: its control byte and 128 bytes,
// rounded up.
constexpr std::size_t kRunReach = 1 + 128 + blocks::BLOCK;

// Expands one line of `row` bytes, of which the first `width` are pixels,
// from [p, end) into `scratch`, keeping what falls inside the screen's width,
// and copies the pixels, and what a last run wrote past the row, to `line`
// (also when the input ends within the line, so that what was decoded stays
// drawn). Returns false when the input ends first.
bool unpack_line(const std::uint8_t*& p, const std::uint8_t* end, std::size_t row,
                 std::size_t width, std::uint8_t* scratch, std::uint8_t* line) {
  constexpr std::size_t visible = IFF_SCREEN_WIDTH;
  std::size_t x = 0;
  bool ok = true;
  while (x < row) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left >= kRunReach) [[likely]] {
      const ByteRun run = byte_run(*p);
      if (x < visible) blocks::put_run(scratch + x, p + 1, run.length, run.literal);
      p += run.consumed;
      x += run.length;
      continue;
    }
    // Near the end of the input: exact reads, each checked.
    if (left == 0) {
      ok = false;
      break;
    }
    const ByteRun run = byte_run(*p);
    if (left < run.consumed) {
      ok = false;
      break;
    }
    if (x < visible) {
      if (run.literal) {
        std::memcpy(scratch + x, p + 1, run.length);
      } else {
        std::memset(scratch + x, run.length > 0 ? p[1] : 0, run.length);
      }
    }
    p += run.consumed;
    x += run.length;
  }
  std::memcpy(line, scratch, std::min({x, width, visible}));
  if (x > row && row < visible) std::memcpy(line + row, scratch + row, std::min(x, visible) - row);
  return ok;
}

// Stored lines: `row` bytes of which the first `width` are pixels.
bool copy_line(const std::uint8_t*& p, const std::uint8_t* end, std::size_t row, std::size_t width,
               std::uint8_t* line) {
  const std::size_t have = std::min(row, static_cast<std::size_t>(end - p));
  std::memcpy(line, p, std::min({have, width, static_cast<std::size_t>(IFF_SCREEN_WIDTH)}));
  p += have;
  return have == row;
}

// One bit-plane row of `bytes` bytes into `row`, stored or in ByteRun1. A run
// that goes past the row's end is cut there (rows are compressed one by one).
// False when the input ends first; the rest of the row is then left zero.
bool plane_row(const std::uint8_t*& p, const std::uint8_t* end, bool byterun, std::size_t bytes,
               std::uint8_t* row) {
  std::memset(row, 0, bytes);
  if (!byterun) {
    const std::size_t have = std::min(bytes, static_cast<std::size_t>(end - p));
    std::memcpy(row, p, have);
    p += have;
    return have == bytes;
  }
  std::size_t x = 0;
  while (x < bytes) {
    if (p == end) return false;
    const ByteRun run = byte_run(*p);
    if (static_cast<std::size_t>(end - p) < run.consumed) return false;
    const std::size_t n = std::min(run.length, bytes - x);
    if (run.literal) {
      std::memcpy(row + x, p + 1, n);
    } else if (n > 0) {
      std::memset(row + x, p[1], n);
    }
    p += run.consumed;
    x += n;
  }
  return true;
}

// Pixel x of a line takes bit 7 - (x & 7) of byte x / 8 of plane k as its
// index bit k.
void planes_to_pixels(const std::uint8_t* rows, std::size_t row_bytes, int planes,
                      std::size_t width, std::uint8_t* line) {
  const std::size_t n = std::min(width, static_cast<std::size_t>(IFF_SCREEN_WIDTH));
  for (std::size_t x = 0; x < n; ++x) {
    const unsigned shift = 7 - static_cast<unsigned>(x & 7);
    unsigned index = 0;
    for (int k = 0; k < planes; ++k) {
      index |= ((rows[static_cast<std::size_t>(k) * row_bytes + x / 8] >> shift) & 1u) << k;
    }
    line[x] = static_cast<std::uint8_t>(index);
  }
}

bool is_ilbm(std::span<const std::uint8_t> file) {
  return file.size() >= 12 && std::memcmp(file.data(), "FORM", 4) == 0 &&
         std::memcmp(file.data() + 8, "ILBM", 4) == 0;
}

// The display mode word of a CAMG chunk between the BMHD and the BODY tag, 0 if none.
std::uint32_t display_mode(std::span<const std::uint8_t> file, std::size_t bmhd, std::size_t body) {
  const std::size_t camg = FINDSTR(file, bmhd, "CAMG");
  if (camg == IFF_NOT_FOUND || camg > body || camg + 4 > file.size()) return 0;
  ByteReader in(file);
  in.seek(camg);
  return in.u32be();
}

constexpr std::uint32_t kModeHam = 0x800;
constexpr std::uint32_t kModeExtraHalfbrite = 0x80;
constexpr int kHasMask = 1;

}  // namespace

IffStatus IFF2SCR(std::span<const std::uint8_t> file, std::uint8_t* screen, IffPicture& picture) {
  picture = IffPicture{};
  const std::size_t bmhd = FINDSTR(file, 0, "BMHD");
  if (bmhd == IFF_NOT_FOUND || bmhd + 4 > file.size()) return IffStatus::no_bmhd;
  ByteReader in(file);
  in.seek(bmhd - 4);
  const std::uint32_t bmhd_length = in.u32be();
  picture.width = in.u16be();
  picture.height = in.u16be();
  int masking = 0;
  // Planes, masking and compression, where the chunk and the file hold them.
  if (bmhd_length >= 11 && bmhd + 11 <= file.size()) {
    picture.planes = file[bmhd + 8];
    masking = file[bmhd + 9];
    picture.compression = file[bmhd + 10];
  }
  picture.planar = is_ilbm(file);

  const std::size_t cmap = FINDSTR(file, bmhd, "CMAP");
  if (cmap == IFF_NOT_FOUND) return IffStatus::no_cmap;
  in.seek(cmap - 4);
  picture.palette_pos = cmap;
  picture.palette_length = in.u32be();
  const std::size_t take =
      std::min({picture.palette_length, picture.palette.size(), file.size() - cmap});
  std::memcpy(picture.palette.data(), file.data() + cmap, take);

  const std::size_t body = FINDSTR(file, cmap, "BODY");
  if (body == IFF_NOT_FOUND) return IffStatus::no_body;
  if (picture.compression > 1) return IffStatus::compression;
  const bool byterun = picture.compression == 1;
  const std::uint8_t* p = file.data() + body;
  const std::uint8_t* const end = file.data() + file.size();
  const auto width = static_cast<std::size_t>(picture.width);
  const int lines = std::min(picture.height, IFF_SCREEN_HEIGHT);

  if (picture.planar) {
    if (picture.planes < 1 || picture.planes > 8) return IffStatus::planes;
    const std::uint32_t mode = display_mode(file, bmhd, body);
    if ((mode & kModeHam) != 0) return IffStatus::ham;
    if ((mode & kModeExtraHalfbrite) != 0) return IffStatus::extra_halfbrite;
    const std::size_t row_bytes = (width + 15) / 16 * 2;
    const int rows_per_line = picture.planes + (masking == kHasMask ? 1 : 0);
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(rows_per_line));
    for (int y = 0; y < lines; ++y) {
      bool ok = true;
      for (int k = 0; k < rows_per_line && ok; ++k) {
        ok = plane_row(p, end, byterun, row_bytes,
                       rows.data() + static_cast<std::size_t>(k) * row_bytes);
      }
      planes_to_pixels(rows.data(), row_bytes, picture.planes, width,
                       screen + static_cast<std::size_t>(y) * IFF_SCREEN_WIDTH);
      if (!ok) return IffStatus::truncated;
    }
    return IffStatus::ok;
  }

  // One byte per pixel; lines are padded to an even length.
  const std::size_t row = width + (width & 1);
  // A run that ends past the line still writes its bytes after the line's
  // end, as far as the screen line goes.
  alignas(blocks::BLOCK) std::uint8_t scratch[kScratch];
  for (int y = 0; y < lines; ++y) {
    std::uint8_t* line = screen + static_cast<std::size_t>(y) * IFF_SCREEN_WIDTH;
    const bool ok = byterun ? unpack_line(p, end, row, width, scratch, line)
                            : copy_line(p, end, row, width, line);
    if (!ok) return IffStatus::truncated;
  }
  return IffStatus::ok;
}

}  // namespace codec
