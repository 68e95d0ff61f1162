// IFF pictures (extension LBM) drawn onto the 320x200 256-colour screen.
//
// The container walk finds the chunks by searching the file for their tags
// in the order BMHD, CMAP, BODY (FINDSTR), each search starting where the
// previous one stopped. Two body layouts are read, as Deluxe Paint writes
// them:
//   - one byte per pixel (FORM "PBM ", and any file that does not say
//     "FORM....ILBM"): lines of the width rounded up to even, the padding
//     byte not drawn;
//   - bit planes (FORM "ILBM"): 1 to 8 planes, each line one row per plane
//     (and one for a mask, skipped), every row padded to whole 16-bit words;
// each stored as is (compression 0) or in ByteRun1 (compression 1). Pictures
// that do not have one palette index per pixel (HAM, extra half-brite, more
// than 8 planes) and other compressions are refused with their own status.
// Reads are bounded by the file and writes by the screen: a picture larger
// than 320x200 is clipped, a missing or misplaced tag ends the search with a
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
  // Refused before anything is drawn:
  ham,              // hold-and-modify colours (CAMG mode bit 800h)
  extra_halfbrite,  // extra half-brite colours (CAMG mode bit 80h)
  planes,           // bit planes outside 1 to 8
  compression,      // a compression other than 0 (none) and 1 (ByteRun1)
};

const char* iff_status_message(IffStatus status);

// Position just past the first occurrence of `tag` (four characters) at or
// after `pos`, and past the 4-byte length that follows it: the chunk's data.
// IFF_NOT_FOUND when the tag is missing or its length does not fit in `file`.
std::size_t FINDSTR(std::span<const std::uint8_t> file, std::size_t pos, const char tag[4]);

struct IffPicture {
  int width = 0;  // from BMHD
  int height = 0;
  std::size_t palette_pos = 0;     // where the CMAP data starts in the file
  std::size_t palette_length = 0;  // CMAP length as the chunk gives it
  // The palette, 256 x (R, G, B) on the 0..255 scale: the CMAP's own bytes,
  // black where a short CMAP (or the end of the file) has none.
  std::array<std::uint8_t, 768> palette{};
  bool planar = false;  // FORM ILBM: bit planes
  int planes = 8;       // from BMHD (bit planes; read for planar pictures only)
  int compression = 1;  // from BMHD; 1 where the BMHD is too short to say
};

// Draws the picture in `file` onto `screen` (IFF_SCREEN_SIZE bytes, 320 per
// line) from the top left; pixels outside 320x200 are dropped and the rest of
// the screen is left as it was (but for the bytes of a ByteRun1 run that ends
// past a one-byte-per-pixel line, which land after the line's end). Fills
// `picture` with the size, layout and palette.
IffStatus IFF2SCR(std::span<const std::uint8_t> file, std::uint8_t* screen, IffPicture& picture);

}  // namespace codec
