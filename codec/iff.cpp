// The IFF picture walk (tag search, BMHD, CMAP, BODY) and its ByteRun1 lines.
#include "codec/iff.h"

#include <algorithm>
#include <cstring>

#include "codec/byte_reader.h"
#include "codec/iff_runs.h"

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

bool iff_unpack_line(ByteReader& in, int width, std::uint8_t* line, int visible) {
  // The line's bytes are taken from the reader's remaining span, every access
  // checked against its end; the reader moves past what the line used.
  const auto rest = in.rest();
  const std::uint8_t* const begin = rest.data();
  const std::uint8_t* p = begin;
  const std::uint8_t* const end = begin + rest.size();
  int x = 0;
  bool ok = true;
  while (x < width) {
    if (p == end) {
      ok = false;
      break;
    }
    const int n = static_cast<std::int8_t>(*p++);
    if (n >= 0) {
      const int len = n + 1;
      if (end - p < len) {
        ok = false;
        break;
      }
      if (x < visible) copy_run(line + x, p, static_cast<std::size_t>(std::min(len, visible - x)));
      p += len;
      x += len;
    } else if (n != -128) {
      if (p == end) {
        ok = false;
        break;
      }
      const int len = -n + 1;
      if (x < visible) fill_run(line + x, *p, static_cast<std::size_t>(std::min(len, visible - x)));
      ++p;
      x += len;
    }
  }
  if (!ok) {
    in.skip(rest.size() + 1);  // marks the overrun and moves to the end
    return false;
  }
  in.skip(static_cast<std::size_t>(p - begin));
  return true;
}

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
  in.seek(body);
  // A run that ends past the picture's width still writes its bytes after
  // the line's last pixel, as far as the screen line goes.
  const int visible = IFF_SCREEN_WIDTH;
  const int lines = std::min(picture.height, IFF_SCREEN_HEIGHT);
  for (int y = 0; y < lines; ++y) {
    if (!iff_unpack_line(in, picture.width, screen + static_cast<std::size_t>(y) * IFF_SCREEN_WIDTH,
                         visible)) {
      return IffStatus::truncated;
    }
  }
  return IffStatus::ok;
}

}  // namespace codec
