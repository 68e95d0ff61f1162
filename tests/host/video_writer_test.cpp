#include "host/frontend/video_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/frontend.h"
#include "tests/host/video_tools.h"

namespace host {
namespace {

using video_test::decode_rgb;
using video_test::probe;
using video_test::quote;
using video_test::run;
using video_test::screen_rgb;
using video_test::TempDir;

// A test picture: 8x8 blocks of colour (so lossy codecs keep them nearly
// exact) and a colour table of its own.
struct TestPicture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(vga::kPixels);
  vga::Dac dac{};
};

TestPicture test_picture(int seed, int palette_seed) {
  TestPicture p;
  for (int y = 0; y < vga::kHeight; ++y) {
    for (int x = 0; x < vga::kWidth; ++x) {
      p.pixels[y * vga::kWidth + x] = static_cast<std::uint8_t>(x / 8 + (y / 8) * 40 + seed * 37);
    }
  }
  for (int i = 0; i < 256; ++i) {
    p.dac[i] = {static_cast<std::uint8_t>((i * 5 + palette_seed * 11) & 63),
                static_cast<std::uint8_t>((i * 3 + palette_seed * 7) & 63),
                static_cast<std::uint8_t>((255 - i + palette_seed * 13) & 63)};
  }
  return p;
}

// The sequence every format is tested with: repeats, gaps (frames that
// repeat the picture before), a change of colours only, and pictures
// before which nothing was shown (black).
struct Step {
  std::uint64_t frame;
  int picture;  // index into pictures()
};
const std::vector<TestPicture>& pictures() {
  static const std::vector<TestPicture> all = {test_picture(0, 0), test_picture(1, 1),
                                               test_picture(1, 2), test_picture(2, 3)};
  return all;
}
const std::vector<Step> kSteps = {{2, 0}, {3, 0}, {5, 1}, {6, 2}, {9, 3}, {10, 3}};
constexpr std::uint64_t kFrames = 11;

// What frame n shows: the picture of the last step at or before it, black before the first.
std::vector<std::uint8_t> expected_frame(std::uint64_t n) {
  const TestPicture* shown = nullptr;
  for (const Step& s : kSteps) {
    if (s.frame <= n) shown = &pictures()[s.picture];
  }
  if (shown == nullptr) return std::vector<std::uint8_t>(vga::kPixels * 3, 0);
  return screen_rgb(shown->pixels.data(), shown->dac);
}

// Sound that no encoder would make up: a pseudo-random walk.
std::vector<std::int16_t> test_sound(std::size_t frames) {
  std::vector<std::int16_t> s(frames * 2);
  std::uint32_t x = 12345;
  int level = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    x = x * 1103515245u + 12345u;
    level = std::clamp(level + static_cast<int>((x >> 16) % 2001) - 1000, -30000, 30000);
    s[i] = static_cast<std::int16_t>(level);
  }
  return s;
}

// "4:3" as a number (0 when it is not a ratio).
double aspect(const std::string& ratio) {
  const std::size_t colon = ratio.find(':');
  if (colon == std::string::npos) return 0;
  const double den = std::atof(ratio.c_str() + colon + 1);
  return den > 0 ? std::atof(ratio.substr(0, colon).c_str()) / den : 0;
}

std::unique_ptr<VideoWriter> write_test_video(
    const std::string& path, const std::vector<std::int16_t>& sound,
    settings::MkvCodec mkv = settings::MkvCodec::kUtVideo) {
  std::string error;
  auto writer = VideoWriter::create(path, error, mkv);
  EXPECT_NE(writer, nullptr) << error;
  if (!writer) return nullptr;
  // Sound in uneven pieces, between the pictures.
  const std::size_t pieces[] = {1, 4607, 3000, 2392, 17};
  std::size_t at = 0;
  std::size_t piece = 0;
  for (const Step& s : kSteps) {
    writer->picture(s.frame, pictures()[s.picture].pixels.data(), pictures()[s.picture].dac);
    if (piece < std::size(pieces) && at < sound.size() / 2) {
      const std::size_t n = std::min(pieces[piece++], sound.size() / 2 - at);
      writer->audio(sound.data() + 2 * at, n);
      at += n;
    }
  }
  if (at < sound.size() / 2) writer->audio(sound.data() + 2 * at, sound.size() / 2 - at);
  EXPECT_TRUE(writer->finish(error)) << error;
  EXPECT_EQ(writer->frames(), kFrames);
  return writer;
}

TEST(VideoFormatFor, ExtensionsChooseTheFormat) {
  struct Case {
    const char* path;
    bool known;
    VideoFormat format;
  };
  const Case cases[] = {
      {"show.mkv", true, VideoFormat::kMkv},
      {"out/SHOW.MKV", true, VideoFormat::kMkv},
      {"a.b.mp4", true, VideoFormat::kMp4},
      {"/tmp/x.WebM", true, VideoFormat::kWebm},
      {"intro.gif", true, VideoFormat::kGif},
      {"show.avi", false, {}},
      {"show.mkv.txt", false, {}},
      {"show", false, {}},
      {".mkv", false, {}},
      {"dir.mkv/", false, {}},
      {"out/.gif", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    VideoFormat f = VideoFormat::kGif;
    EXPECT_EQ(video_format_for(c.path, f), c.known) << c.path;
    if (c.known) {
      EXPECT_EQ(f, c.format) << c.path;
    }
  }
}

TEST(VideoFormatFor, GifFramesStartAtTheNearestHundredth) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 1}, {2, 3}, {3, 4}, {7, 10}, {70, 100}, {71, 101}, {72, 103}};
  for (const auto& [frame, cs] : cases) EXPECT_EQ(gif_centiseconds(frame), cs) << frame;
  // Every frame gets one or two hundredths: no picture is lost, no drift builds up.
  for (std::uint64_t n = 0; n < 7000; ++n) {
    const std::uint64_t d = gif_centiseconds(n + 1) - gif_centiseconds(n);
    ASSERT_TRUE(d == 1 || d == 2) << n;
  }
}

TEST(VideoWriterCreate, RefusesUnknownExtensionsAndUncreatableFiles) {
  TempDir dir;
  const std::string cases[] = {dir / "show.avi", dir / "missing/show.mkv", dir.path().string()};
  for (const std::string& path : cases) {
    std::string error;
    EXPECT_EQ(VideoWriter::create(path, error), nullptr) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(VideoWriter::create(dir / "show.avi", error), nullptr);
  EXPECT_NE(error.find(".mkv, .mp4, .webm or .gif"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "show.avi"));
}

// UT Video by default, FFV1 where the setting asks for it. UT Video's
// encoder keeps pictures back while its threads code them, so repeated
// pictures wait for their packet.
struct MkvCase {
  settings::MkvCodec codec;
  const char* name;
};
class VideoWriterMkv : public ::testing::TestWithParam<MkvCase> {};

TEST_P(VideoWriterMkv, EveryFrameAndEverySampleComesBackExactly) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "show.mkv";
  const auto sound = test_sound(10007);
  ASSERT_NE(write_test_video(file, sound, GetParam().codec), nullptr);

  EXPECT_EQ(probe(file, "v", "codec_name", dir), GetParam().name);
  EXPECT_EQ(probe(file, "v", "width", dir), "320");
  EXPECT_EQ(probe(file, "v", "height", dir), "200");
  EXPECT_EQ(probe(file, "v", "sample_aspect_ratio", dir), "5:6");
  EXPECT_EQ(probe(file, "v", "display_aspect_ratio", dir), "4:3");
  EXPECT_EQ(probe(file, "v", "r_frame_rate", dir), "70/1");
  EXPECT_EQ(probe(file, "v", "nb_read_frames", dir), std::to_string(kFrames));
  EXPECT_EQ(probe(file, "a", "codec_name", dir), "flac");
  EXPECT_EQ(probe(file, "a", "sample_rate", dir), "48000");
  EXPECT_EQ(probe(file, "a", "channels", dir), "2");

  const auto frames = decode_rgb(file, dir);
  const std::size_t size = vga::kPixels * 3;
  ASSERT_EQ(frames.size(), kFrames * size);
  for (std::uint64_t n = 0; n < kFrames; ++n) {
    EXPECT_TRUE(std::equal(frames.begin() + n * size, frames.begin() + (n + 1) * size,
                           expected_frame(n).begin()))
        << "frame " << n;
  }

  const std::string pcm = dir / "sound.raw";
  const auto r = run(
      "ffmpeg -nostdin -v error -i " + quote(file) + " -map 0:a:0 -f s16le -y " + quote(pcm), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto bytes = video_test::read_bytes(pcm);
  ASSERT_EQ(bytes.size(), sound.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), sound.data(), bytes.size()), 0);
}

TEST(VideoWriterGif, EachPictureKeepsItsOwnColoursAndItsTime) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "show.gif";
  ASSERT_NE(write_test_video(file, test_sound(100)), nullptr);
  EXPECT_EQ(probe(file, "v", "width", dir), "320");
  EXPECT_EQ(probe(file, "v", "height", dir), "200");

  // Repeats merge into one GIF frame: black, picture 0, 1, 2 (colours only), 3.
  const std::uint64_t starts[] = {0, 2, 5, 6, 9};
  const auto frames = decode_rgb(file, dir);
  const std::size_t size = vga::kPixels * 3;
  ASSERT_EQ(frames.size(), std::size(starts) * size);
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    EXPECT_TRUE(std::equal(frames.begin() + i * size, frames.begin() + (i + 1) * size,
                           expected_frame(starts[i]).begin()))
        << "GIF frame " << i;
  }
  // Each frame starts at its first tick's nearest hundredth and lasts until the next.
  const auto r =
      run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration -of csv=p=0 " +
              quote(file),
          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    const std::uint64_t end = i + 1 < std::size(starts) ? starts[i + 1] : kFrames;
    expected += std::to_string(gif_centiseconds(starts[i])) + "," +
                std::to_string(gif_centiseconds(end) - gif_centiseconds(starts[i])) + "\n";
  }
  EXPECT_EQ(r.out, expected);
}

// The lossy formats: they play without a complaint, at the 4:3 shape, with
// every frame, and the colours come out close to the screen's.
class VideoWriterLossy : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoWriterLossy, PlaysCleanlyAtFourToThreeWithEveryFrame) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / (std::string("show.") + GetParam());
  ASSERT_NE(write_test_video(file, test_sound(20000)), nullptr);

  const auto played = run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");
  EXPECT_EQ(probe(file, "v", "width", dir), "640");
  EXPECT_EQ(probe(file, "v", "height", dir), "400");
  // WebM stores the display size in whole pixels (533x400).
  EXPECT_NEAR(aspect(probe(file, "v", "display_aspect_ratio", dir)), 4.0 / 3, 0.001);
  EXPECT_NEAR(aspect(probe(file, "v", "sample_aspect_ratio", dir)), 5.0 / 6, 0.001);
  EXPECT_EQ(probe(file, "v", "nb_read_frames", dir), std::to_string(kFrames));
  EXPECT_EQ(probe(file, "a", "sample_rate", dir), "48000");

  const auto frames = decode_rgb(file, dir);
  const std::size_t size = vga::kPixels * 3 * 4;
  ASSERT_EQ(frames.size(), kFrames * size);
  for (std::uint64_t n = 0; n < kFrames; ++n) {
    const auto want = expected_frame(n);
    double total = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int got = frames[n * size + (y * 640 + x) * 3 + c];
          total += std::abs(got - want[((y / 2) * 320 + x / 2) * 3 + c]);
        }
      }
    }
    EXPECT_LT(total / (size), 4.0) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoWriterLossy, ::testing::Values("mp4", "webm"));

TEST_P(VideoWriterMkv, SilentShowHasAnEmptySoundTrackThatStillPlays) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string file = dir / "silent.mkv";
  ASSERT_NE(write_test_video(file, {}, GetParam().codec), nullptr);
  const auto played = run("ffmpeg -nostdin -v error -i " + quote(file) + " -f null -", dir);
  EXPECT_EQ(played.status, 0);
  EXPECT_EQ(played.err, "");
  EXPECT_EQ(probe(file, "v", "nb_read_frames", dir), std::to_string(kFrames));
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoWriterMkv,
                         ::testing::Values(MkvCase{settings::MkvCodec::kUtVideo, "utvideo"},
                                           MkvCase{settings::MkvCodec::kFfv1, "ffv1"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace host
