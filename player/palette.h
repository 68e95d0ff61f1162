// The palette of the 256-colour display, the fades, and the player's 70 Hz tick.
//
// Two scales: script colours, picture-file palettes and TEMPPAL run 0-255;
// the DAC and the palettes the fades take as their picture run 0-63.
#pragma once

#include <atomic>
#include <cstdint>

// Copy of the last palette SETPALETTE wrote (0-255 scale); the fades' working buffer.
extern std::uint8_t TEMPPAL[768];
// Tick counter: MUSIC_VBL adds 1 per tick; the animation player sets it to 0.
extern std::atomic<std::uint16_t> VBLCOUNT;

// Writes all 256 entries (0-255 scale) to the DAC, each component shifted right by 2.
void SETPALETTE(const std::uint8_t* palette);
// Reads all 256 entries from the DAC (0-63 scale).
void GETPALETTE(std::uint8_t* destination);
// Fades from the flat colour (0-255 scale, low two bits cleared) to `target`
// (0-63 scale) in n steps, one per tick; the last step shown is one short of
// the target. False when a held key stopped it. n = 0 puts the target
// palette up at once, without waiting.
bool FADEON(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint16_t n,
            const std::uint8_t* target);
// Fades from `source` (0-63 scale) to the flat colour in n steps, one per
// tick; the last step shown is one short of the colour. False when a held key
// stopped it. n = 0 puts the flat colour up at once, without waiting.
bool FADEOFF(const std::uint8_t* source, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
             std::uint16_t n);
// Returns at the next tick: as soon as VBLCOUNT differs from its value at the call.
void FRAME();
// The tick callback the music driver calls 70 times a second: VBLCOUNT + 1.
void MUSIC_VBL();
