// The IFF picture walk (tag search, BMHD, CMAP, BODY) and its ByteRun1 lines.
#include "codec/iff.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_reader.h"
#include "codec/run_blocks.h"

namespace codec {

const char* iff_status_message(IffStatus status) {
  switch (status) {
    case IffStatus::ok: return "";
    case IffStatus::no_bmhd: return "no BMHD chunk";
    case IffStatus::no_cmap: return "no CMAP chunk after the BMHD chunk";
    case IffStatus::no_body: return "no BODY chunk after the CMAP chunk";
    case IffStatus::truncated: return "picture data ends early";
  }
  return "damaged picture";
}

std::size_t FINDSTR(std::span<const std::uint8_t> file, std::size_t pos, const char tag[4]) {
  if (pos >= file.size()) return IFF_NOT_FOUND;
  const auto* t = reinterpret_cast<const std::uint8_t*>(tag);
  const auto found = std::search(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end(), t, t + 4);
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

// Expands one line of `width` pixels from [p, end) into `scratch`, keeping
// what falls inside the screen's width, and copies those pixels to `line`
// (also when the input ends within the line, so that what was decoded stays
// drawn). Returns false when the input ends first.
bool unpack_line(const std::uint8_t*& p, const std::uint8_t* end, std::size_t width,
                 std::uint8_t* scratch, std::uint8_t* line) {
  constexpr std::size_t visible = IFF_SCREEN_WIDTH;
  std::size_t x = 0;
  bool ok = true;
  while (x < width) {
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
  std::memcpy(line, scratch, std::min(x, visible));
  return ok;
}

}  // namespace

IffStatus IFF2SCR(std::span<const std::uint8_t> file, std::uint8_t* screen, IffPicture& picture) {
  picture = IffPicture{};
  const std::size_t bmhd = FINDSTR(file, 0, "BMHD");
  if (bmhd == IFF_NOT_FOUND || bmhd + 4 > file.size()) return IffStatus::no_bmhd;
  ByteReader in(file);
  in.seek(bmhd);
  picture.width = in.u16be();
  picture.height = in.u16be();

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
  // A run that ends past the picture's width still writes its bytes after
  // the line's last pixel, as far as the screen line goes.
  alignas(blocks::BLOCK) std::uint8_t scratch[kScratch];
  const std::uint8_t* p = file.data() + body;
  const std::uint8_t* const end = file.data() + file.size();
  const int lines = std::min(picture.height, IFF_SCREEN_HEIGHT);
  for (int y = 0; y < lines; ++y) {
    if (!unpack_line(p, end, static_cast<std::size_t>(picture.width), scratch,
                     screen + static_cast<std::size_t>(y) * IFF_SCREEN_WIDTH)) {
      return IffStatus::truncated;
    }
  }
  return IffStatus::ok;
}

}  // namespace codec
