#include "host/bios.h"

#include <algorithm>
#include <array>

namespace host::bios {
namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kNormalAttribute = 0x07;
constexpr std::uint8_t kEquipmentColour80 = 0x20;  // bits 4-5 = 10b: 80x25 colour
constexpr std::uint8_t kEquipmentVideoMask = 0x30;

struct VideoState {
  std::array<std::uint8_t, kTextSegmentBytes> colour_text{};
  std::array<std::uint8_t, kTextSegmentBytes> mono_text{};
  std::array<std::uint8_t, kGraphicsSegmentBytes> graphics{};
  int mode = 3;
  int rows = 25;
  int cursor_start = 6;
  int cursor_end = 7;
  int cursor_x = 0;
  int cursor_y = 0;
  std::uint8_t equipment = kEquipmentColour80;
  std::uint8_t data_area_mode = 3;
};

VideoState& state() {
  static VideoState s;
  return s;
}

bool is_text_mode(int mode) {
  return mode <= 3 || mode == 7;
}

void blank_text(std::array<std::uint8_t, kTextSegmentBytes>& mem) {
  for (std::size_t i = 0; i < mem.size(); i += 2) {
    mem[i] = kBlank;
    mem[i + 1] = kNormalAttribute;
  }
}

// Blanks the display memory the mode shows.
void clear_for_mode(VideoState& s, int mode) {
  if (mode == 7) {
    blank_text(s.mono_text);
  } else if (is_text_mode(mode)) {
    blank_text(s.colour_text);
  } else {
    s.graphics.fill(0);
  }
}

}  // namespace

std::uint8_t* segment_memory(std::uint16_t segment) {
  VideoState& s = state();
  switch (segment) {
    case kColorTextSegment:
      return s.colour_text.data();
    case kMonoTextSegment:
      return s.mono_text.data();
    case kGraphicsSegment:
      return s.graphics.data();
    default:
      return nullptr;
  }
}

int video_mode() {
  return state().mode;
}

void set_video_mode(int mode) {
  VideoState& s = state();
  mode &= 0x7F;  // bit 7 ("keep memory") is not honoured: a mode set always clears
  s.mode = mode;
  s.data_area_mode = static_cast<std::uint8_t>(mode);
  s.rows = 25;
  clear_for_mode(s, mode);
  s.cursor_x = 0;
  s.cursor_y = 0;
  if (mode == 7) {
    s.cursor_start = 11;
    s.cursor_end = 12;
  } else {
    s.cursor_start = 6;
    s.cursor_end = 7;
  }
}

void load_rom_font(int rows) {
  VideoState& s = state();
  // Colour text modes only: the 8x8 font gives 50 rows on a VGA (43 would need an
  // EGA); every other font 25. The monochrome and graphics modes keep their rows.
  if (s.mode > 3) return;
  s.rows = rows == 50 ? 50 : 25;
}

int text_rows() {
  return state().rows;
}

void set_cursor_shape(int start, int end) {
  VideoState& s = state();
  s.cursor_start = start & 0xFF;
  s.cursor_end = end & 0xFF;
}

void cursor_shape(int& start, int& end) {
  start = state().cursor_start;
  end = state().cursor_end;
}

void set_cursor_position(int x, int y) {
  VideoState& s = state();
  s.cursor_x = x & 0xFF;
  s.cursor_y = y & 0xFF;
}

void cursor_position(int& x, int& y) {
  x = state().cursor_x;
  y = state().cursor_y;
}

std::uint8_t& equipment_byte() {
  return state().equipment;
}
std::uint8_t& data_area_video_mode() {
  return state().data_area_mode;
}

void reset() {
  VideoState& s = state();
  s.equipment = kEquipmentColour80;
  set_video_mode(3);
  blank_text(s.mono_text);
  s.graphics.fill(0);
}

static_assert((kEquipmentColour80 & kEquipmentVideoMask) == 0x20);

}  // namespace host::bios
