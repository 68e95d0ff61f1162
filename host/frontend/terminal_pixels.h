// The picture as pixels in a terminal that draws images: sixel (through
// libchafa, which picks the palette and writes the bands), kitty graphics and
// iTerm2 inline images (the 320x200 screen itself, which the terminal scales
// to the cells it is given: kitty's as zlib-compressed RGB, iTerm2's as a
// PNG), and chafa's symbols for terminals without images.
//
// The image takes the largest 4:3 area of whole cells that fits the terminal
// above its last row (an image that reached the last row would scroll the
// screen), centred. Sixel pictures are scaled to that area's pixels by chafa;
// kitty and iTerm2 ones by the terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontend/terminal_player.h"

namespace host {

// Where the image goes, in cells.
struct ImagePlace {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
};
// The largest 4:3 area (in pixels) of whole cells on the rows above the last.
// Zero columns when nothing fits.
ImagePlace image_place(const TerminalSize& size);

// The 320x200 screen as 8-bit RGB, three bytes a pixel (text modes black).
std::vector<std::uint8_t> frame_rgb(const TerminalFrame& frame);

// Base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// kSixel, kKitty, kIterm or kSymbols.
std::unique_ptr<TerminalPicture> make_pixel_picture(TermGraphics kind);

}  // namespace host
