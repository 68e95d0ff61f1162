// Headless playback of whole shows by the built introplay, with its pictures
// written per tick (HOSTDOS_VIDEO=png:DIR): an animation with a fade-in, a
// pause and a fade-out, and still pictures with and without a fade-in.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "codec/fli_encode.h"
#include "codec/iff_encode.h"
#include "tests/player/player_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// One written picture: 320x200 RGB.
struct Picture {
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * 320 + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool read_picture(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0 &&
                  image.width == 320 && image.height == 200;
  png_image_free(&image);
  return ok;
}

// The DAC value v (0-63) as the pictures show it.
int shown(int v) {
  return host::vga::to_8bit(static_cast<std::uint8_t>(v));
}

// Component values of the fades for one palette component, on the DAC scale:
// from black to t (0-63) over n steps, step k; from s down to black.
int fade_in(int t, int n, int k) {
  return (4 * t * k / n) >> 2;
}
int fade_out(int s, int n, int k) {
  return (4 * s * (n - k) / n) >> 2;
}

class ShowPlayback : public PlayerTest {
 protected:
  // Runs introplay on `script` in the scratch drive; its pictures by tick.
  std::map<int, Picture> play(const std::string& script) {
    std::ofstream(drive_c() / "SHOW.TXT", std::ios::binary) << script;
    fs::copy_file(fs::path(KIT_BIN_DIR) / "DEMOMUS.DRV", drive_c() / "DEMOMUS.DRV",
                  fs::copy_options::overwrite_existing);
    const fs::path frames = drive_c() / "frames";
    const std::string command =
        "cd '" + drive_c().string() + "' && env HOSTDOS_DRIVES='C=" + drive_c().string() +
        "' HOSTDOS_VIDEO=png:" + frames.string() +
        " '" KIT_BIN_DIR "/introplay' SHOW.TXT DEMOMUS.DRV 1 >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::map<int, Picture> pictures;
    for (const auto& e : fs::directory_iterator(frames)) {
      Picture p;
      EXPECT_TRUE(read_picture(e.path(), p)) << e.path();
      pictures[std::stoi(e.path().stem().string())] = std::move(p);
    }
    return pictures;
  }

  void write(const char* name, const Bytes& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

// Frame k (0-3) shows a white block in column band k; colour 1 is white.
Bytes four_frame_animation(std::uint16_t speed) {
  static std::vector<Bytes> pixels;
  static Bytes palette(768, 0);
  palette[3] = palette[4] = palette[5] = 63;
  pixels.clear();
  for (int k = 0; k < 4; ++k) {
    Bytes px(64000, 0);
    for (int y = 90; y < 110; ++y) {
      for (int x = 40 * k; x < 40 * k + 40; ++x) px[static_cast<std::size_t>(y) * 320 + x] = 1;
    }
    pixels.push_back(px);
  }
  std::vector<codec::FliSourceFrame> frames;
  for (const auto& px : pixels) frames.push_back({px, palette});
  Bytes file;
  EXPECT_TRUE(codec::fli_encode(frames, speed, file));
  return file;
}

// Which frame a picture shows (1-4, 0 for none) and how bright its block is.
std::pair<int, int> frame_and_level(const Picture& p) {
  for (int k = 0; k < 4; ++k) {
    const Rgb c = p.at(40 * k + 20, 100);
    if (c.r != 0) return {k + 1, c.r};
  }
  return {0, 0};
}

TEST_F(ShowPlayback, AnimationFramesEveryFiveTicksBetweenA70StepFadeInAndTheFadeOut) {
  write("A.FLI", four_frame_animation(5));
  const auto pictures = play("A.FLI FADEIN 1 -P 0.5 FADEOUT 0.5\r\n");
  std::map<int, int> first_tick;  // frame -> first tick showing it
  for (const auto& [tick, p] : pictures) {
    const int frame = frame_and_level(p).first;
    if (frame != 0 && !first_tick.count(frame)) first_tick[frame] = tick;
  }
  ASSERT_EQ(first_tick.size(), 4u);
  // the ticks of the fade-in count towards frame 2's wait: it follows the last
  // fade step at once; then one frame every 5 ticks
  const int f2 = first_tick[2], f3 = first_tick[3], f4 = first_tick[4];
  EXPECT_EQ(f3 - f2, 5);
  EXPECT_EQ(f4 - f3, 5);

  // fade-in: step k of 70 at tick f2 - 69 + k, each tick one step; the last
  // step (69) is one short of white and stays for the whole animation
  const int start = f2 - 69;
  int fade_pictures = 0;
  for (const auto& [tick, p] : pictures) {
    const auto [frame, level] = frame_and_level(p);
    if (frame == 1) {
      ASSERT_GE(tick, start);
      EXPECT_EQ(level, shown(fade_in(63, 70, tick - start))) << "tick " << tick;
      ++fade_pictures;
    }
    if (frame >= 2 && tick <= f4) {
      EXPECT_EQ(level, shown(fade_in(63, 70, 69))) << "tick " << tick;
    }
  }
  EXPECT_GE(fade_pictures, 60);  // the palette changed on (nearly) every tick
  EXPECT_EQ(fade_in(63, 70, 69), 62);

  // pause of 35 ticks, then the fade-out from the animation's last colours:
  // step k of 35 at tick f4 + 36 + k
  int out_pictures = 0;
  for (const auto& [tick, p] : pictures) {
    if (tick <= f4) continue;
    const auto [frame, level] = frame_and_level(p);
    if (tick < f4 + 37) {
      ADD_FAILURE() << "picture during the pause at tick " << tick;
      continue;
    }
    const int k = tick - (f4 + 36);
    if (k >= 35) continue;  // the end of the show
    EXPECT_EQ(frame == 0 ? 0 : level, shown(fade_out(62, 35, k))) << "tick " << tick;
    ++out_pictures;
  }
  EXPECT_GE(out_pictures, 30);
  ASSERT_TRUE(pictures.count(f4 + 36 + 33));
}

TEST_F(ShowPlayback, AStillPictureWithoutFadeInShowsThePreviousColoursUntilItsFadeOut) {
  Bytes palette_a(768, 0), palette_b(768, 0);
  palette_a[5 * 3 + 0] = 252;  // A: 5 red, 9 green
  palette_a[9 * 3 + 1] = 252;
  palette_b[9 * 3 + 2] = 252;  // B: 9 blue
  Bytes file;
  ASSERT_TRUE(codec::iff_encode_pbm(320, 200, Bytes(64000, 5), palette_a, file));
  write("A.LBM", file);
  ASSERT_TRUE(codec::iff_encode_pbm(320, 200, Bytes(64000, 9), palette_b, file));
  write("B.LBM", file);
  const auto pictures = play("A.LBM FADEIN 0.1\r\nB.LBM -P 0.1 FADEOUT 0.1\r\n");

  // 0.1 s is 6 ticks (70 x 6553 / 65536, rounded down).
  constexpr int kTicks = 6;
  // B's pixels in A's colours: A's fade-in ended one step short of A's palette
  const Rgb a_green{0, shown(fade_in(63, kTicks, kTicks - 1)), 0};
  int b_drawn = -1;
  for (const auto& [tick, p] : pictures) {
    if (p.at(0, 0) == a_green && p.at(319, 199) == a_green) {
      b_drawn = tick;
      break;
    }
  }
  ASSERT_GE(b_drawn, 0) << "no picture of B in A's colours";
  ASSERT_TRUE(pictures.count(b_drawn - 1));
  EXPECT_EQ(pictures.at(b_drawn - 1).at(0, 0).g, 0);  // A, in red, before it
  EXPECT_GT(pictures.at(b_drawn - 1).at(0, 0).r, 0);
  // nothing changes during the pause; the fade-out's first step (one tick
  // later) is B's own palette
  auto next = pictures.upper_bound(b_drawn);
  ASSERT_NE(next, pictures.end());
  EXPECT_EQ(next->first, b_drawn + kTicks + 1);
  EXPECT_EQ(next->second.at(160, 100), (Rgb{0, 0, 255}));
}

}  // namespace
