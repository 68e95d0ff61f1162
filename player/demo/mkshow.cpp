// introplay-demo-show: writes the intro player's demo show into a directory:
// SHOW.TXT, a title picture (TITLE.LBM), an animation (PLASMA.FLI) and an
// imploded screen (RINGS.IMS), all drawn here from formulas.
//
//   introplay-demo-show DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codec/fli_encode.h"
#include "codec/iff_encode.h"
#include "codec/implode.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 200;
constexpr double kPi = 3.14159265358979323846;

// A smooth 256-entry palette on the 0-63 scale; `phase` turns its hues.
std::vector<std::uint8_t> palette63(double phase) {
  std::vector<std::uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    const double a = 2 * kPi * i / 256.0 + phase;
    p[i * 3 + 0] = static_cast<std::uint8_t>(31.5 + 31.5 * std::sin(a));
    p[i * 3 + 1] = static_cast<std::uint8_t>(31.5 + 31.5 * std::sin(a + 2 * kPi / 3));
    p[i * 3 + 2] = static_cast<std::uint8_t>(31.5 + 31.5 * std::sin(a + 4 * kPi / 3));
  }
  return p;
}

std::vector<std::uint8_t> to_255(const std::vector<std::uint8_t>& p63) {
  std::vector<std::uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>(p63[i] * 4 + p63[i] / 16);
  return p;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "introplay-demo-show: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

std::vector<std::uint8_t> title_pixels() {
  std::vector<std::uint8_t> px(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double dx = x - 160.0;
      const double dy = (y - 100.0) * 1.2;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double angle = std::atan2(dy, dx);
      px[y * kW + x] = static_cast<std::uint8_t>(static_cast<int>(r * 1.5 + angle * 40.7) & 0xFF);
    }
  }
  // A dark band across the middle, like a title card.
  for (int y = 88; y < 112; ++y) {
    for (int x = 40; x < 280; ++x)
      px[y * kW + x] = static_cast<std::uint8_t>(128 + (x / 8 + y / 4) % 8);
  }
  return px;
}

// The plasma stays put while its colours turn; a small block bounces over it.
std::vector<std::uint8_t> plasma_pixels(int t) {
  std::vector<std::uint8_t> px(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double v =
          std::sin(x / 23.0) + std::sin(y / 17.0) + std::sin((x + y) / 31.0) +
          std::sin(std::sqrt((x - 160.0) * (x - 160.0) + (y - 100.0) * (y - 100.0)) / 13.0);
      px[y * kW + x] = static_cast<std::uint8_t>(static_cast<int>((v + 4.0) * 32.0) & 0xFF);
    }
  }
  const int bx = 20 + static_cast<int>(std::abs(std::sin(t * kPi / 24.0)) * 240);
  const int by = 20 + (t * 7) % 120;
  for (int y = by; y < by + 40; ++y) {
    for (int x = bx; x < bx + 40; ++x)
      px[y * kW + x] = static_cast<std::uint8_t>(255 - px[y * kW + x]);
  }
  return px;
}

std::vector<std::uint8_t> rings_screen() {
  std::vector<std::uint8_t> data = to_255(palette63(1.3));
  data.resize(768 + kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int d1 = static_cast<int>(std::hypot(x - 100.0, y - 80.0));
      const int d2 = static_cast<int>(std::hypot(x - 220.0, y - 120.0));
      data[768 + y * kW + x] = static_cast<std::uint8_t>(((d1 ^ d2) * 3) & 0xFF);
    }
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: introplay-demo-show DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::uint8_t> out;

  const std::vector<std::uint8_t> title = title_pixels();
  if (!codec::iff_encode_pbm(kW, kH, title, to_255(palette63(0.0)), out) ||
      !write_file(dir + "/TITLE.LBM", out)) {
    return 1;
  }

  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<std::vector<std::uint8_t>> palettes;
  for (int t = 0; t < 48; ++t) {
    pixels.push_back(plasma_pixels(t));
    palettes.push_back(palette63(t * 2 * kPi / 96.0));
  }
  std::vector<codec::FliSourceFrame> frames;
  frames.reserve(48);
  for (int t = 0; t < 48; ++t) frames.push_back({pixels[t], palettes[t]});
  out.clear();
  if (!codec::fli_encode(frames, 4, out) || !write_file(dir + "/PLASMA.FLI", out)) return 1;

  if (!write_file(dir + "/RINGS.IMS", codec::implode(rings_screen()))) return 1;

  const std::string script =
      "/ The intro player's demo show: a still picture, an animation, an imploded screen.\r\n"
      "TITLE.LBM FADEIN 1.5 -P 2 FADEOUT 1\r\n"
      "PLASMA.FLI FADEIN 0.5 FADEOUT 1 COLOR(255,255,255)\r\n"
      "RINGS.IMS FADEIN 1 COLOR(255,255,255) -P 2 FADEOUT 2\r\n";
  return write_file(dir + "/SHOW.TXT", std::vector<std::uint8_t>(script.begin(), script.end())) ? 0
                                                                                                : 1;
}
