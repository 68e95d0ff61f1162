#include "orladev/system/video.h"

#include <cstring>

#include "host/bios.h"
#include "host/vga.h"

int VIDEO_MODE = 3;
VideoBitmap scr_live = {VIDEO_HEIGHT, VIDEO_WIDTH,
                        host::bios::segment_memory(host::bios::kGraphicsSegment)};

namespace {

std::uint8_t* live_screen() {
  return host::bios::segment_memory(host::bios::kGraphicsSegment);
}

}  // namespace

void VIDEO_INIT(int mode, int set) {
  VIDEO_MODE = mode;
  scr_live = {VIDEO_HEIGHT, VIDEO_WIDTH, live_screen()};
  if (set == 0) return;
  host::bios::set_video_mode(mode);
  // A BIOS mode set also loads the mode's default colours.
  if (mode == 0x13) host::vga::load_default_palette();
}

std::uint8_t* VIDEO_ADDRESS(int x, int y) {
  return live_screen() + static_cast<std::ptrdiff_t>(y) * VIDEO_WIDTH + x;
}

void VIDEO_UPDATE(const VideoBitmap* source, int sx, int sy, int dx, int dy, int w, int h) {
  if (source == nullptr || source->pixels == nullptr || w <= 0 || h <= 0) return;
  // Cut the block to the source bitmap and to the screen, moving both corners alike.
  const auto cut = [](int& from, int& to, int& length, int from_end, int to_end) {
    int skip = 0;
    if (from < 0) skip = -from;
    if (to + skip < 0) skip = -to;
    from += skip;
    to += skip;
    length -= skip;
    if (from + length > from_end) length = from_end - from;
    if (to + length > to_end) length = to_end - to;
  };
  cut(sx, dx, w, source->pitch, VIDEO_WIDTH);
  cut(sy, dy, h, source->rows, VIDEO_HEIGHT);
  if (w <= 0 || h <= 0) return;
  // The source offset is worked out in 32 bits: bitmaps may exceed 64 KB.
  const std::uint8_t* from = source->pixels + static_cast<std::uint32_t>(sy) * source->pitch +
                             static_cast<std::uint32_t>(sx);
  std::uint8_t* to = VIDEO_ADDRESS(dx, dy);
  for (int row = 0; row < h; ++row) {
    std::memcpy(to, from, static_cast<std::size_t>(w));
    from += source->pitch;
    to += VIDEO_WIDTH;
  }
}
