#include "host/vga.h"

#include <cassert>

#include "host/bios.h"

namespace host::vga {
namespace {

struct DacState {
  Dac table{};
  int write_index = 0;
  int write_component = 0;
  int read_index = 0;
  int read_component = 0;
  std::uint64_t generation = 1;
};

DacState g_dac;

// The mode 13h default palette: the 16 text colours, a grey ramp of 16, then
// hue wheels at three intensities and three saturations, black at the end.
Dac default_palette() {
  Dac p{};
  static constexpr std::uint8_t kText[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[i] = {kText[i][0], kText[i][1], kText[i][2]};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // 24 hues round the wheel: a ramp up, a plateau and a ramp down per component.
  auto wheel = [](int h, int lo, int hi) {
    auto ramp = [&](int x) {  // x in 0..23, triangle of width 16 with plateau
      x = ((x % 24) + 24) % 24;
      int v;
      if (x < 4)
        v = x * 4;
      else if (x < 12)
        v = 16;
      else if (x < 16)
        v = (16 - x) * 4;
      else
        v = 0;
      return static_cast<std::uint8_t>(lo + (hi - lo) * v / 16);
    };
    return Rgb{ramp(h + 20), ramp(h + 12), ramp(h + 4)};
  };
  static constexpr int kLevels[9][2] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                        {20, 28}, {0, 16},  {8, 16},  {11, 16}};
  int e = 32;
  for (const auto& level : kLevels) {
    for (int h = 0; h < 24; ++h) p[e++] = wheel(h, level[0], level[1]);
  }
  return p;  // 248..255 stay black
}

}  // namespace

std::uint8_t* frame_buffer() {
  std::uint8_t* fb = bios::segment_memory(bios::kGraphicsSegment);
  assert(fb != nullptr);
  return fb;
}

void out_port(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacWriteIndexPort:
      g_dac.write_index = value;
      g_dac.write_component = 0;
      break;
    case kDacReadIndexPort:
      g_dac.read_index = value;
      g_dac.read_component = 0;
      break;
    case kDacDataPort: {
      std::uint8_t& c = g_dac.table[g_dac.write_index][g_dac.write_component];
      const auto v = static_cast<std::uint8_t>(value & 0x3F);
      if (c != v) {
        c = v;
        ++g_dac.generation;
      }
      if (++g_dac.write_component == 3) {
        g_dac.write_component = 0;
        g_dac.write_index = (g_dac.write_index + 1) & 0xFF;
      }
      break;
    }
    default:
      break;
  }
}

std::uint8_t in_port(std::uint16_t port) {
  switch (port) {
    case kDacWriteIndexPort:
      return static_cast<std::uint8_t>(g_dac.write_index);
    case kDacDataPort: {
      const std::uint8_t v = g_dac.table[g_dac.read_index][g_dac.read_component];
      if (++g_dac.read_component == 3) {
        g_dac.read_component = 0;
        g_dac.read_index = (g_dac.read_index + 1) & 0xFF;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

const Dac& dac() {
  return g_dac.table;
}
std::uint64_t dac_generation() {
  return g_dac.generation;
}

void load_default_palette() {
  g_dac.table = default_palette();
  g_dac.write_index = g_dac.write_component = 0;
  g_dac.read_index = g_dac.read_component = 0;
  ++g_dac.generation;
}

}  // namespace host::vga
