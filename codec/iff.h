// IFF pictures with one byte per pixel (FORM "PBM ", extension LBM) drawn
// onto the 320x200 256-colour screen.
//
// The container walk finds the chunks by searching the file for their tags
// in the order BMHD, CMAP, BODY (FINDSTR), each search starting where the
// previous one stopped; the pixel decoder expands ByteRun1 lines. Reads are
// bounded by the file and writes by the screen: a picture larger than
// 320x200 is clipped, a missing or misplaced tag ends the search with a
// status instead of searching on past the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace codec {

inline constexpr int IFF_SCREEN_WIDTH = 320;
inline constexpr int IFF_SCREEN_HEIGHT = 200;
inline constexpr std::size_t IFF_SCREEN_SIZE = 64000;
inline constexpr std::size_t IFF_NOT_FOUND = static_cast<std::size_t>(-1);

enum class IffStatus {
  ok,
  no_bmhd,    // no "BMHD" tag, or its data past the end of the file
  no_cmap,    // no "CMAP" tag after the BMHD
  no_body,    // no "BODY" tag after the CMAP
  truncated,  // the BODY ends before the picture's last line; what was decoded stays drawn
};

const char* iff_status_message(IffStatus status);

// Position just past the first occurrence of `tag` (four characters) at or
// after `pos`, and past the 4-byte length that follows it: the chunk's data.
// IFF_NOT_FOUND when the tag is missing or its length does not fit in `file`.
std::size_t FINDSTR(std::span<const std::uint8_t> file, std::size_t pos, const char tag[4]);

struct IffPicture {
  int width = 0;                      // from BMHD
  int height = 0;
  std::size_t palette_pos = 0;        // where the CMAP data starts in the file
  std::size_t palette_length = 0;     // CMAP length as the chunk gives it
  // The palette, 256 x (R, G, B) on the 0..255 scale: the CMAP's own bytes,
  // black where a short CMAP (or the end of the file) has none.
  std::array<std::uint8_t, 768> palette{};
};

// Draws the picture in `file` onto `screen` (IFF_SCREEN_SIZE bytes, 320 per
// line) from the top left; pixels outside 320x200 are dropped and the rest of
// the screen is left as it was (but for the bytes of a run that ends past the
// picture's width, which land after the line's last pixel). Fills `picture` with the size and palette.
IffStatus IFF2SCR(std::span<const std::uint8_t> file, std::uint8_t* screen, IffPicture& picture);

}  // namespace codec
