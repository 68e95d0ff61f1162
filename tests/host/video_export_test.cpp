// introplay exporting the demo show, and the video front end on its own:
// pictures, sound and the ways a run can end.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/video.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "tests/host/headless_machine.h"
#include "tests/host/video_tools.h"

namespace host {
namespace {

using video_test::decode_rgb;
using video_test::Outcome;
using video_test::probe;
using video_test::quote;
using video_test::read_bytes;
using video_test::run;
using video_test::screen_rgb;
using video_test::TempDir;
namespace fs = std::filesystem;

const std::string kBin = KIT_BIN_DIR;
const std::string kShow = kBin + "/demo-show";
constexpr std::size_t kFrameBytes = vga::kPixels * 3;

bool have_show() {
  return fs::exists(kBin + "/introplay") && fs::exists(kShow + "/SHOW.TXT");
}

#define SKIP_WITHOUT_SHOW()                                                                  \
  do {                                                                                       \
    SKIP_WITHOUT_FFMPEG();                                                                   \
    if (!have_show()) GTEST_SKIP() << "needs introplay and the demo show (ninja demo_show)"; \
  } while (0)

// Plays the demo show with HOSTDOS_VIDEO set to `video` (and the keys and
// further settings given, as NAME=VALUE words).
Outcome play_show(const std::string& video, const TempDir& scratch, const std::string& keys = "",
                  const std::string& more_env = "") {
  std::string env = "HOSTDOS_VIDEO=" + quote(video);
  if (!keys.empty()) env += " HOSTDOS_KEYS=" + quote(keys);
  if (!more_env.empty()) env += " " + more_env;
  return run("cd " + quote(kShow) + " && env -u HOSTDOS_DRIVES " + env +
                 " ../introplay SHOW.TXT DEMOMUS.DRV 0",
             scratch);
}

// The png front end's pictures by tick, as 320x200 RGB.
std::map<std::uint64_t, std::vector<std::uint8_t>> read_pngs(const fs::path& dir) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> pictures;
  for (const auto& entry : fs::directory_iterator(dir)) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, entry.path().c_str()) == 0) continue;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (image.width == vga::kWidth && image.height == vga::kHeight &&
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0) {
      pictures[std::stoull(entry.path().stem().string())] = std::move(rgb);
    } else {
      png_image_free(&image);
    }
  }
  return pictures;
}

// The picture codec by its setting: UT Video unless FFV1 is asked for.
struct MkvShowCase {
  const char* setting;  // HOSTDOS_MKV_CODEC, or "" for none
  const char* codec;    // what ffprobe names
};
class DemoShowExport : public ::testing::TestWithParam<MkvShowCase> {};

TEST_P(DemoShowExport, MkvFramesAreThePngPicturesTickByTick) {
  SKIP_WITHOUT_SHOW();
  TempDir dir;
  const Outcome png = play_show("png:" + (dir / "png"), dir);
  ASSERT_EQ(png.status, 0) << png.err;
  const auto pngs = read_pngs(dir / "png");
  ASSERT_FALSE(pngs.empty());
  const std::string mkv = dir / "show.mkv";
  const std::string setting = GetParam().setting;
  const Outcome video =
      play_show("video:" + mkv, dir, "", setting.empty() ? "" : "HOSTDOS_MKV_CODEC=" + setting);
  ASSERT_EQ(video.status, 0) << video.err;

  const std::uint64_t frames = pngs.rbegin()->first + 1;
  EXPECT_EQ(probe(mkv, "v", "codec_name", dir), GetParam().codec);
  EXPECT_EQ(probe(mkv, "v", "width", dir), "320");
  EXPECT_EQ(probe(mkv, "v", "height", dir), "200");
  EXPECT_EQ(probe(mkv, "v", "display_aspect_ratio", dir), "4:3");
  EXPECT_EQ(probe(mkv, "v", "r_frame_rate", dir), "70/1");
  EXPECT_EQ(probe(mkv, "v", "nb_read_frames", dir), std::to_string(frames));
  EXPECT_EQ(probe(mkv, "a", "codec_name", dir), "flac");
  const Outcome played = run("ffmpeg -nostdin -v error -i " + quote(mkv) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");

  const auto decoded = decode_rgb(mkv, dir);
  ASSERT_EQ(decoded.size(), frames * kFrameBytes);
  // Frame n is the last picture the png front end wrote at or before tick n.
  int wrong = 0;
  const std::vector<std::uint8_t>* want = nullptr;
  for (std::uint64_t n = 0; n < frames; ++n) {
    if (auto it = pngs.find(n); it != pngs.end()) want = &it->second;
    ASSERT_NE(want, nullptr) << "no picture at tick 0";
    if (!std::equal(want->begin(), want->end(), decoded.begin() + n * kFrameBytes)) {
      ADD_FAILURE() << "frame " << n << " differs from the png front end's picture";
      if (++wrong == 5) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DemoShowExport,
                         ::testing::Values(MkvShowCase{"", "utvideo"}, MkvShowCase{"ffv1", "ffv1"}),
                         [](const auto& p) { return std::string(p.param.codec); });

// The other formats: the whole show plays without a complaint, and keeps
// every frame (GIF: every change of picture).
class DemoShowFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoShowFormats, PlaysWithoutErrors) {
  SKIP_WITHOUT_SHOW();
  TempDir dir;
  const std::string file = dir / (std::string("show.") + GetParam());
  const Outcome exported = play_show("video:" + file, dir);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Outcome played = run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");

  const Outcome png = play_show("png:" + (dir / "png"), dir);
  ASSERT_EQ(png.status, 0) << png.err;
  const auto pngs = read_pngs(dir / "png");
  ASSERT_FALSE(pngs.empty());
  std::uint64_t expected = pngs.rbegin()->first + 1;
  if (std::string(GetParam()) == "gif") expected = pngs.size();
  EXPECT_EQ(probe(file, "v", "nb_read_frames", dir), std::to_string(expected));
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoShowFormats, ::testing::Values("mp4", "webm", "gif"));

TEST(DemoShowExportErrors, BadFileNamesStopTheShowBeforeItStarts) {
  SKIP_WITHOUT_SHOW();
  TempDir dir;
  fs::create_directory(dir / "folder.mkv");
  // A name of no known kind is the export's own error; a path no file can
  // be written at is refused with the settings' errors before anything runs.
  const struct {
    std::string file;
    int status;
    const char* why;
  } cases[] = {
      {dir / "show.avi", 1, ".mkv, .mp4, .webm or .gif"},
      {dir / "show", 1, ".mkv, .mp4, .webm or .gif"},
      {dir / "missing/show.mkv", 78, "its folder does not exist"},
      {dir / "folder.mkv", 78, "a folder, not a file"},
  };
  for (const auto& c : cases) {
    const Outcome r = play_show("video:" + c.file, dir);
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.file;
  }
  EXPECT_FALSE(fs::exists(dir / "show.avi"));
  EXPECT_FALSE(fs::exists(dir / "show"));
}

TEST(DemoShowExportErrors, AKeyEndsTheShowWithAFinishedFile) {
  SKIP_WITHOUT_SHOW();
  TempDir dir;
  const std::string file = dir / "cut.mkv";
  const Outcome r = play_show("video:" + file, dir, "<Wait 3s><Space>");
  ASSERT_EQ(r.status, 0) << r.err;
  const Outcome played = run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");
  // Three seconds of show and the tick the key went in, not the whole show.
  const int frames = std::atoi(probe(file, "v", "nb_read_frames", dir).c_str());
  EXPECT_GE(frames, 3 * 70);
  EXPECT_LT(frames, 4 * 70);
}

TEST(VideoChoiceParse, VideoFileValues) {
  namespace pm = player_machine;
  struct Case {
    const char* value;
    bool ok;
    const char* file;
  };
  const Case cases[] = {
      {"video:show.mkv", true, "show.mkv"},
      {"video:/tmp/a b.gif", true, "/tmp/a b.gif"},
      {"video:", false, ""},
      {"video", false, ""},
      {"VIDEO:x.mkv", false, ""},
  };
  for (const Case& c : cases) {
    pm::VideoChoice choice;
    std::string error;
    EXPECT_EQ(pm::parse_video(c.value, choice, error), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(choice.video, pm::Video::kVideoFile) << c.value;
      EXPECT_EQ(choice.video_file, c.file) << c.value;
    } else {
      EXPECT_NE(error.find("video:FILE"), std::string::npos) << error;
    }
  }
}

// ---- The front end in this process ----------------------------------------------

// Draws tick k's picture (a pattern that moves, colours that change) and
// lets the virtual clock run to the end of the tick.
void draw_tick(std::uint64_t k) {
  std::uint8_t* fb = vga::frame_buffer();
  for (int i = 0; i < vga::kPixels; ++i) fb[i] = static_cast<std::uint8_t>(i / 7 + k);
  vga::out_port(vga::kDacWriteIndexPort, 0);
  for (int i = 0; i < 256; ++i) {
    vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>(i + k));
    vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>(i * 3));
    vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>(k * 5));
  }
  wait_until(player_machine::tick_time(k + 1));
}

// What draw_tick(k) shows.
std::vector<std::uint8_t> tick_rgb(std::uint64_t k) {
  std::vector<std::uint8_t> pixels(vga::kPixels);
  for (int i = 0; i < vga::kPixels; ++i) pixels[i] = static_cast<std::uint8_t>(i / 7 + k);
  vga::Dac dac{};
  for (int i = 0; i < 256; ++i) {
    dac[i] = {static_cast<std::uint8_t>((i + k) & 63), static_cast<std::uint8_t>((i * 3) & 63),
              static_cast<std::uint8_t>((k * 5) & 63)};
  }
  return screen_rgb(pixels.data(), dac);
}

class VideoFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::power_on_headless();
    bios::set_video_mode(0x13);
  }
  void TearDown() override {
    set_frontend(nullptr);
    bios::reset();
  }
  // Starts the front end writing `file`.
  void start(const std::string& file) {
    std::string error;
    auto fe = make_video_frontend(file, player_machine::tick_number, error);
    ASSERT_NE(fe, nullptr) << error;
    set_frontend(std::move(fe));
  }
};

TEST_F(VideoFrontEndTest, SoundHandedToTheMachineIsTheSoundTrack) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "sound.mkv";
  start(file);
  // A tick's worth of sound at a time (48000 / 70 is not whole: 685 or 686 frames).
  std::vector<std::int16_t> all;
  std::uint32_t x = 7;
  for (std::uint64_t k = 0; k < 20; ++k) {
    const std::size_t n = (k + 1) * kAudioRate / 70 - k * kAudioRate / 70;
    std::vector<std::int16_t> piece(2 * n);
    for (auto& s : piece) {
      x = x * 1664525u + 1013904223u;
      s = static_cast<std::int16_t>(x >> 16);
    }
    play_audio(piece.data(), n);
    all.insert(all.end(), piece.begin(), piece.end());
    draw_tick(k);
  }
  frontend().shutdown();

  const std::string pcm = dir / "sound.raw";
  const Outcome r = run(
      "ffmpeg -nostdin -v error -i " + quote(file) + " -map 0:a:0 -f s16le -y " + quote(pcm), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto bytes = read_bytes(pcm);
  ASSERT_EQ(bytes.size(), all.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), all.data(), bytes.size()), 0);
  EXPECT_EQ(probe(file, "a", "sample_rate", dir), "48000");
  EXPECT_EQ(probe(file, "a", "channels", dir), "2");
}

TEST_F(VideoFrontEndTest, FramesAreTheScreenAtTheEndOfEachTick) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "ticks.mkv";
  start(file);
  for (std::uint64_t k = 0; k < 5; ++k) draw_tick(k);
  // Nothing drawn for two ticks: they repeat tick 4's picture.
  wait_until(player_machine::tick_time(7));
  draw_tick(7);
  frontend().shutdown();
  frontend().shutdown();  // a second call changes nothing

  const auto decoded = decode_rgb(file, dir);
  const std::uint64_t shows[] = {0, 1, 2, 3, 4, 4, 4, 7};
  ASSERT_EQ(decoded.size(), std::size(shows) * kFrameBytes);
  for (std::size_t n = 0; n < std::size(shows); ++n) {
    const auto want = tick_rgb(shows[n]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), decoded.begin() + n * kFrameBytes))
        << "frame " << n;
  }
}

TEST_F(VideoFrontEndTest, ASignalFinishesTheFileThenEndsTheProcess) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "signal.mkv";
  EXPECT_EXIT(
      {
        start(file);
        for (std::uint64_t k = 0; k < 10; ++k) draw_tick(k);
        std::raise(SIGTERM);
        for (std::uint64_t k = 10; k < 1000; ++k) draw_tick(k);
        std::exit(3);  // not reached: the signal ends the run at the next wait
      },
      ::testing::KilledBySignal(SIGTERM), "stopped by signal");
  const Outcome played = run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");
  EXPECT_EQ(probe(file, "v", "nb_read_frames", dir), "10");
}

}  // namespace
}  // namespace host
