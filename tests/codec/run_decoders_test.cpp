// The run-length decoders (FLI LC and BRUN chunks, IFF ByteRun1 pictures)
// against plain byte-at-a-time models of the same formats, on random data
// made to hit what the block writes must get right: runs of every length,
// short and long skips, packets that run on past their line or stop at the
// screen's end, lines near the bottom of the screen, pictures narrower and
// wider than the screen, and data cut short at any point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/fli.h"
#include "codec/iff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::FliStatus;
constexpr std::size_t kScreen = codec::FLI_SCREEN_SIZE;

// ---- models -----------------------------------------------------------------

struct Cursor {
  const Bytes& data;
  std::size_t pos = 0;
  bool take(std::uint8_t& v) {
    if (pos >= data.size()) return false;
    v = data[pos++];
    return true;
  }
};

FliStatus model_lc(const Bytes& data, Bytes& screen) {
  Cursor in{data};
  std::uint8_t b[4];
  for (auto& v : b) {
    if (!in.take(v)) return FliStatus::damaged;
  }
  const std::size_t first = b[0] | b[1] << 8, lines = b[2] | b[3] << 8;
  if (lines == 0) return FliStatus::ok;
  if (first + lines > 200) return FliStatus::damaged;
  for (std::size_t l = 0; l < lines; ++l) {
    std::uint8_t packets;
    if (!in.take(packets)) return FliStatus::damaged;
    std::size_t pos = (first + l) * 320;
    for (unsigned k = 0; k < packets; ++k) {
      std::uint8_t skip, sz;
      if (!in.take(skip) || !in.take(sz)) return FliStatus::damaged;
      pos += skip;
      const int size = static_cast<std::int8_t>(sz);
      const auto n = static_cast<std::size_t>(std::abs(size));
      if (size > 0) {
        if (data.size() - in.pos < n || pos + n > kScreen) return FliStatus::damaged;
        for (std::size_t i = 0; i < n; ++i) screen[pos++] = data[in.pos++];
      } else if (size < 0) {
        std::uint8_t v;
        if (!in.take(v) || pos + n > kScreen) return FliStatus::damaged;
        for (std::size_t i = 0; i < n; ++i) screen[pos++] = v;
      }
    }
  }
  return FliStatus::ok;
}

FliStatus model_brun(const Bytes& data, Bytes& screen) {
  Cursor in{data};
  for (std::size_t y = 0; y < 200; ++y) {
    std::uint8_t packets;
    if (!in.take(packets)) return FliStatus::damaged;
    std::size_t pos = y * 320;
    for (unsigned k = 0; k < packets; ++k) {
      std::uint8_t sz;
      if (!in.take(sz)) return FliStatus::damaged;
      const int size = static_cast<std::int8_t>(sz);
      const auto n = static_cast<std::size_t>(std::abs(size));
      if (size >= 0) {
        std::uint8_t v;
        if (!in.take(v) || pos + n > kScreen) return FliStatus::damaged;
        for (std::size_t i = 0; i < n; ++i) screen[pos++] = v;
      } else {
        if (data.size() - in.pos < n || pos + n > kScreen) return FliStatus::damaged;
        for (std::size_t i = 0; i < n; ++i) screen[pos++] = data[in.pos++];
      }
    }
  }
  return FliStatus::ok;
}

// One ByteRun1 picture body onto the screen, clipped to 320x200.
// Lines are padded to an even length; the pad byte is not drawn, but what a
// run writes past the padded line is.
codec::IffStatus model_body(const Bytes& body, int width, int height, Bytes& screen) {
  Cursor in{body};
  const int row = width + (width & 1);
  for (int y = 0; y < std::min(height, 200); ++y) {
    int x = 0;
    auto put = [&](std::uint8_t v) {
      if (x < 320 && (x < width || x >= row)) {
        screen[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)] = v;
      }
      ++x;
    };
    while (x < row) {
      std::uint8_t c;
      if (!in.take(c)) return codec::IffStatus::truncated;
      const int n = static_cast<std::int8_t>(c);
      if (n >= 0) {
        if (body.size() - in.pos < static_cast<std::size_t>(n) + 1)
          return codec::IffStatus::truncated;
        for (int i = 0; i <= n; ++i) put(body[in.pos++]);
      } else if (n != -128) {
        std::uint8_t v;
        if (!in.take(v)) return codec::IffStatus::truncated;
        for (int i = 0; i < 1 - n; ++i) put(v);
      }
    }
  }
  return codec::IffStatus::ok;
}

// ---- random data ---------------------------------------------------------------

struct Random {
  std::mt19937 engine;
  explicit Random(unsigned seed) : engine(seed) {}
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
  bool chance(int percent) { return in(1, 100) <= percent; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(in(0, 255)); }
  // Mostly short runs, sometimes long ones up to the format's limit.
  int run_length(int max) { return chance(80) ? in(1, 16) : in(1, max); }
  Bytes screen() {
    Bytes s(kScreen);
    for (auto& v : s) v = byte();
    return s;
  }
  // Cuts the data at a random point now and then.
  void maybe_cut(Bytes& data) {
    if (chance(25) && !data.empty())
      data.resize(static_cast<std::size_t>(in(0, static_cast<int>(data.size()) - 1)));
  }
};

Bytes random_lc(Random& r) {
  Bytes d;
  const int first = r.chance(30) ? r.in(190, 199) : r.in(0, 199);
  const int lines = r.chance(5) ? r.in(1, 210) : r.in(1, 200 - first);
  d = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
       static_cast<std::uint8_t>(lines), static_cast<std::uint8_t>(lines >> 8)};
  for (int l = 0; l < lines; ++l) {
    const int packets = r.chance(10) ? r.in(0, 255) : r.in(0, 40);
    d.push_back(static_cast<std::uint8_t>(packets));
    for (int k = 0; k < packets; ++k) {
      const int skip = r.chance(70) ? 0 : r.chance(50) ? r.in(1, 16) : r.in(17, 255);
      d.push_back(static_cast<std::uint8_t>(skip));
      const int kind = r.in(0, 20);
      if (kind == 0) {
        d.push_back(0);
      } else if (kind <= 10) {
        const int n = r.run_length(127);
        d.push_back(static_cast<std::uint8_t>(n));
        for (int i = 0; i < n; ++i) d.push_back(r.byte());
      } else {
        const int n = r.run_length(128);
        d.push_back(static_cast<std::uint8_t>(-n));
        d.push_back(r.byte());
      }
    }
  }
  r.maybe_cut(d);
  return d;
}

Bytes random_brun(Random& r) {
  Bytes d;
  for (int y = 0; y < 200; ++y) {
    // Lines that cover 320 pixels, fall short of them or run on past them.
    const int target = r.chance(80) ? 320 : r.in(0, 2000);
    std::vector<int> runs;
    for (int x = 0; x < target;) {
      const int n = std::min(r.run_length(127), std::max(1, target - x));
      runs.push_back(n);
      x += n;
    }
    if (runs.size() > 255) runs.resize(255);
    d.push_back(static_cast<std::uint8_t>(runs.size()));
    for (const int n : runs) {
      if (r.chance(5)) {
        d.push_back(0);  // a repeat of no pixels, still with its data byte
        d.push_back(r.byte());
      } else if (r.chance(50)) {
        d.push_back(static_cast<std::uint8_t>(n));
        d.push_back(r.byte());
      } else {
        d.push_back(static_cast<std::uint8_t>(-n));
        for (int i = 0; i < n; ++i) d.push_back(r.byte());
      }
    }
  }
  r.maybe_cut(d);
  return d;
}

Bytes random_body(Random& r, int width, int height) {
  Bytes d;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      const int n = r.run_length(128);
      if (r.chance(3)) {
        d.push_back(0x80);  // no operation
      } else if (r.chance(50)) {
        d.push_back(static_cast<std::uint8_t>(n - 1));
        for (int i = 0; i < n; ++i) d.push_back(r.byte());
        x += n;
      } else {
        const int m = std::max(n, 2);
        d.push_back(static_cast<std::uint8_t>(1 - m));
        d.push_back(r.byte());
        x += m;
      }
    }
  }
  r.maybe_cut(d);
  return d;
}

Bytes pbm_file(int width, int height, const Bytes& body) {
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' ', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
  f.push_back(static_cast<std::uint8_t>(width >> 8));
  f.push_back(static_cast<std::uint8_t>(width));
  f.push_back(static_cast<std::uint8_t>(height >> 8));
  f.push_back(static_cast<std::uint8_t>(height));
  f.resize(f.size() + 16, 0);
  f[28] = 8;  // planes
  f[30] = 1;  // ByteRun1
  const char cmap[] = {'C', 'M', 'A', 'P', 0, 0, 3, 0};
  f.insert(f.end(), cmap, cmap + 8);
  f.resize(f.size() + 768, 7);
  const char tag[] = {'B', 'O', 'D', 'Y'};
  f.insert(f.end(), tag, tag + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(n >> s));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Where two screens first differ, for the failure message.
std::string first_difference(const Bytes& a, const Bytes& b) {
  const auto m = std::mismatch(a.begin(), a.end(), b.begin());
  if (m.first == a.end()) return "none";
  const auto at = m.first - a.begin();
  return "pixel " + std::to_string(at % 320) + "," + std::to_string(at / 320);
}

constexpr int kRounds = 400;

// Runs `rounds` rounds of `decode(random, ours, model)` on two copies of a
// random screen; each round decodes one input with the decoder into `ours`
// and with the model into `model`, returning both statuses and a label.
template <typename Decode>
void expect_model_results(unsigned seed, int rounds, Decode decode) {
  Random r(seed);
  for (int round = 0; round < rounds; ++round) {
    Bytes ours = r.screen();
    Bytes model = ours;
    const auto [got, expected, label] = decode(r, ours, model);
    ASSERT_EQ(got, expected) << "round " << round << label;
    ASSERT_TRUE(ours == model) << "round " << round << label << ": "
                               << first_difference(ours, model);
  }
}

struct Outcome {
  FliStatus got, expected;
  std::string label;
};

TEST(RunDecoders, LcChunksMatchTheModel) {
  expect_model_results(11, kRounds, [](Random& r, Bytes& ours, Bytes& model) {
    const Bytes data = random_lc(r);
    return Outcome{codec::SCAN_LINE(data, ours.data()), model_lc(data, model), ""};
  });
}

TEST(RunDecoders, BrunChunksMatchTheModel) {
  expect_model_results(12, kRounds, [](Random& r, Bytes& ours, Bytes& model) {
    const Bytes data = random_brun(r);
    return Outcome{codec::SCAN_BRUN(data, ours.data()), model_brun(data, model), ""};
  });
}

TEST(RunDecoders, ByteRunPicturesMatchTheModel) {
  expect_model_results(13, kRounds / 4, [](Random& r, Bytes& ours, Bytes& model) {
    const int width = r.chance(30) ? 320 : r.chance(50) ? r.in(1, 319) : r.in(321, 700);
    const int height = r.chance(30) ? 200 : r.in(1, 260);
    const Bytes body = random_body(r, width, height);
    codec::IffPicture picture;
    struct {
      codec::IffStatus got, expected;
      std::string label;
    } outcome{codec::IFF2SCR(pbm_file(width, height, body), ours.data(), picture),
              model_body(body, width, height, model),
              ", " + std::to_string(width) + "x" + std::to_string(height)};
    return outcome;
  });
}

}  // namespace
