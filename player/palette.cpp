#include "player/palette.h"

#include <cstring>

#include "host/player_machine.h"
#include "host/vga.h"
#include "player/services.h"

std::uint8_t TEMPPAL[768];
std::atomic<std::uint16_t> VBLCOUNT{0};

namespace {

// The fade colour: the flat colour of the running fade, low two bits cleared.
std::uint8_t g_fade_colour[3];

void set_fade_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  g_fade_colour[0] = static_cast<std::uint8_t>(red & 0xFC);
  g_fade_colour[1] = static_cast<std::uint8_t>(green & 0xFC);
  g_fade_colour[2] = static_cast<std::uint8_t>(blue & 0xFC);
}

// The value `part` of the way from `from` to `to`, `k` steps of `n` along,
// always rounded down: the floor is taken of the distance above the lower value.
std::uint8_t step_value(std::uint32_t from, std::uint32_t to, std::uint32_t k, std::uint32_t n) {
  if (to >= from) return static_cast<std::uint8_t>(from + (to - from) * k / n);
  return static_cast<std::uint8_t>(to + (from - to) * (n - k) / n);
}

}  // namespace

void SETPALETTE(const std::uint8_t* palette) {
  if (palette != TEMPPAL) std::memmove(TEMPPAL, palette, sizeof TEMPPAL);
  for (int i = 0; i < 256; ++i) {
    host::vga::out_port(host::vga::kDacWriteIndexPort, static_cast<std::uint8_t>(i));
    for (int c = 0; c < 3; ++c) {
      host::vga::out_port(host::vga::kDacDataPort,
                          static_cast<std::uint8_t>(TEMPPAL[i * 3 + c] >> 2));
    }
  }
}

void GETPALETTE(std::uint8_t* destination) {
  for (int i = 0; i < 256; ++i) {
    host::vga::out_port(host::vga::kDacReadIndexPort, static_cast<std::uint8_t>(i));
    for (int c = 0; c < 3; ++c)
      destination[i * 3 + c] = host::vga::in_port(host::vga::kDacDataPort);
  }
}

bool FADEON(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint16_t n,
            const std::uint8_t* target) {
  set_fade_colour(red, green, blue);
  if (n == 0) {
    // No steps: the picture's own palette at once.
    for (int i = 0; i < 768; ++i) TEMPPAL[i] = static_cast<std::uint8_t>((target[i] & 0x3F) << 2);
    SETPALETTE(TEMPPAL);
    return true;
  }
  for (int i = 0; i < 768; ++i) TEMPPAL[i] = g_fade_colour[i % 3];
  SETPALETTE(TEMPPAL);
  for (std::uint32_t k = 0; k < n; ++k) {
    for (int i = 0; i < 768; ++i) {
      const std::uint32_t t = 4u * target[i];
      TEMPPAL[i] = step_value(g_fade_colour[i % 3], t, k, n);
    }
    if (!KBHIT()) return false;
    FRAME();
    SETPALETTE(TEMPPAL);
  }
  return true;
}

bool FADEOFF(const std::uint8_t* source, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
             std::uint16_t n) {
  set_fade_colour(red, green, blue);
  if (n == 0) {
    // No steps: the flat colour at once.
    for (int i = 0; i < 768; ++i) TEMPPAL[i] = g_fade_colour[i % 3];
    SETPALETTE(TEMPPAL);
    return true;
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    for (int i = 0; i < 768; ++i) {
      const std::uint32_t s = 4u * source[i];
      TEMPPAL[i] = step_value(s, g_fade_colour[i % 3], k, n);
    }
    if (!KBHIT()) return false;
    FRAME();
    SETPALETTE(TEMPPAL);
  }
  return true;
}

void FRAME() {
  const std::uint16_t at_call = VBLCOUNT.load();
  while (VBLCOUNT.load() == at_call) host::player_machine::idle();
}

void MUSIC_VBL() {
  VBLCOUNT.fetch_add(1);
}
