// The VGA as the player sees it in mode 13h: a 320x200 frame buffer of colour
// indices (display segment A000h) and the 256-entry colour table (DAC) with its
// port semantics: a write index (3C8h), a read index (3C7h) and a data port
// (3C9h) that steps through red, green and blue and then on to the next entry.
// Components are 6 bits; the upper two bits of a written byte are dropped.
#pragma once

#include <array>
#include <cstdint>

#include "codec/dac_colour.h"

namespace host::vga {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr int kPixels = kWidth * kHeight;
inline constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t kDacDataPort = 0x3C9;

// One DAC entry: red, green, blue, 0 to 63 each.
using Rgb = std::array<std::uint8_t, 3>;
using Dac = std::array<Rgb, 256>;

// The mode 13h frame buffer (the first 64,000 bytes of segment A000h).
std::uint8_t* frame_buffer();

// Port access. Ports other than the three DAC ports are ignored on output and
// read as FFh.
void out_port(std::uint16_t port, std::uint8_t value);
std::uint8_t in_port(std::uint16_t port);

// The colour table as it stands (for front ends and tests).
const Dac& dac();
// Counts every change of the colour table, so front ends can tell whether to redraw.
std::uint64_t dac_generation();
// Loads the BIOS default mode 13h palette (what a mode set leaves behind) and
// resets both DAC indices to entry 0.
void load_default_palette();

// Shows a DAC component on a modern 8-bit scale (codec/dac_colour.h).
constexpr std::uint8_t to_8bit(std::uint8_t v) {
  return codec::dac_colour::to_8bit(v);
}

}  // namespace host::vga
