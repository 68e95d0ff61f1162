// Decoders for the images a terminal front end writes, so tests can compare
// them with the screen: sixel (DCS ... q ... ST) and kitty graphics (APC G ...
// ST, zlib-compressed RGB).
#pragma once

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace host_test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};

// The last sixel image in `out` (width 0 when there is none or it is broken).
inline RgbImage decode_last_sixel(std::string_view out) {
  RgbImage image;
  const std::size_t start = out.rfind("\x1bP");
  if (start == std::string_view::npos) return image;
  const std::size_t q = out.find('q', start);
  const std::size_t end = out.find("\x1b\\", start);
  if (q == std::string_view::npos || end == std::string_view::npos || q > end) return image;
  std::string_view s = out.substr(q + 1, end - q - 1);
  std::size_t i = 0;
  auto number = [&]() {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
  };
  std::vector<std::array<std::uint8_t, 3>> palette(256);
  int colour = 0;
  int x = 0;
  int y = 0;
  auto put = [&](char c, int count) {
    const int bits = c - '?';
    for (int n = 0; n < count; ++n, ++x) {
      for (int b = 0; b < 6; ++b) {
        if ((bits & (1 << b)) == 0 || x >= image.width || y + b >= image.height) continue;
        std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y + b) * image.width + x) * 3];
        for (int k = 0; k < 3; ++k) p[k] = palette[static_cast<std::size_t>(colour)][k];
      }
    }
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      int v[4] = {};
      for (int k = 0; k < 4; ++k) {
        v[k] = number();
        if (i < s.size() && s[i] == ';') ++i;
      }
      image.width = v[2];
      image.height = v[3];
      image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    } else if (c == '#') {
      ++i;
      colour = number() & 255;
      if (i < s.size() && s[i] == ';') {
        int v[4] = {};
        for (int k = 0; k < 4; ++k) {
          ++i;
          v[k] = number();
          if (i >= s.size() || s[i] != ';') break;
        }
        if (v[0] == 2) {
          for (int k = 0; k < 3; ++k) {
            palette[static_cast<std::size_t>(colour)][k] =
                static_cast<std::uint8_t>((v[k + 1] * 255 + 50) / 100);
          }
        }
      }
    } else if (c == '!') {
      ++i;
      const int count = number();
      if (i < s.size()) put(s[i++], count);
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      y += 6;
      ++i;
    } else if (c >= '?' && c <= '~') {
      put(c, 1);
      ++i;
    } else {
      ++i;
    }
  }
  return image;
}

// Base64 back to bytes (padding and unknown characters skipped).
inline std::string unbase64(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// The kitty image whose transmission starts last in `out`: its keys (of the
// first chunk) and its pixels (f=24, o=z). Width 0 when there is none.
struct KittyImage {
  std::string keys;
  RgbImage image;
};
inline KittyImage decode_last_kitty(std::string_view out) {
  KittyImage k;
  const std::size_t start = out.rfind("\x1b_Ga=T");
  if (start == std::string_view::npos) return k;
  std::string data;
  std::size_t at = start;
  for (;;) {
    const std::size_t semi = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    if (semi == std::string_view::npos || end == std::string_view::npos || semi > end) return k;
    const std::string_view keys = out.substr(at + 3, semi - at - 3);
    if (at == start) k.keys = std::string(keys);
    data += out.substr(semi + 1, end - semi - 1);
    if (keys.find("m=1") == std::string_view::npos) break;
    at = out.find("\x1b_G", end);
    if (at == std::string_view::npos) return k;
  }
  auto value = [&](const std::string& key) {
    const std::size_t p = k.keys.find(key + "=");
    return p == std::string::npos ? -1 : std::atoi(k.keys.c_str() + p + key.size() + 1);
  };
  const std::string packed = unbase64(data);
  const int width = value("s");
  const int height = value("v");
  if (width <= 0 || height <= 0 || value("f") != 24) return k;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  uLongf size = rgb.size();
  if (uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) !=
          Z_OK ||
      size != rgb.size()) {
    return k;
  }
  k.image.width = width;
  k.image.height = height;
  k.image.rgb = std::move(rgb);
  return k;
}

// The mean difference of every colour component between `image` and the
// 320x200 `screen` scaled to its size (nearest pixel).
inline double mean_difference(const RgbImage& image, const std::vector<std::uint8_t>& screen) {
  if (image.width == 0 || image.height == 0) return 255;
  double sum = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int sx = x * 320 / image.width;
      const int sy = y * 200 / image.height;
      for (int c = 0; c < 3; ++c) {
        sum += std::abs(int{image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3 + c]} -
                        int{screen[(static_cast<std::size_t>(sy) * 320 + sx) * 3 + c]});
      }
    }
  }
  return sum / (3.0 * image.width * image.height);
}

}  // namespace host_test
