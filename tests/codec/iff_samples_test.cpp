// Cross-checks of the IFF picture decoder against libavcodec's iff decoder on
// every ByteRun1 "PBM " sample, within the 320x200 screen; every other sample
// (bit-plane pictures, damaged files) must decode or be refused without any
// access outside the file or the screen (the test build runs under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "codec/iff.h"
#include "tests/codec/fli_peer_decoder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kLbm = fs::path(KIT_SHARED_DIR) / "samples" / "lbm";

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> all_lbm_files() {
  std::vector<fs::path> out;
  if (!fs::is_directory(kLbm)) return out;
  for (const auto& e : fs::recursive_directory_iterator(kLbm)) {
    if (e.is_regular_file() && e.path().extension() != ".png") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool is_byterun_pbm(const std::vector<std::uint8_t>& f) {
  if (f.size() < 12 || !std::equal(f.begin(), f.begin() + 4, "FORM") ||
      !std::equal(f.begin() + 8, f.begin() + 12, "PBM ")) {
    return false;
  }
  const std::size_t bmhd = codec::FINDSTR(f, 0, "BMHD");
  return bmhd != codec::IFF_NOT_FOUND && bmhd + 11 <= f.size() && f[bmhd + 10] == 1;
}

enum class Compare { indices, colours };

// The screen holds libavcodec's picture within 320x200, as palette indices or
// as the colours they stand for, and its fill byte 0xEE everywhere else.
::testing::AssertionResult screen_shows(const std::vector<std::uint8_t>& screen,
                                        const codec::IffPicture& picture, const peer::Frame& p,
                                        Compare compare) {
  if (picture.width != p.width || picture.height != p.height) {
    return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height
                                         << ", libavcodec " << p.width << "x" << p.height;
  }
  const int w = std::min(p.width, 320);
  const int h = std::min(p.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t index = screen[static_cast<std::size_t>(y) * 320 + x];
      if (x >= w || y >= h) {
        if (index != 0xEE)
          return ::testing::AssertionFailure() << "drawn outside the picture at " << x << "," << y;
        continue;
      }
      const std::uint8_t* rgb = picture.palette.data() + index * 3;
      const std::uint32_t ours = compare == Compare::indices
                                     ? index
                                     : (std::uint32_t{rgb[0]} << 16) | (rgb[1] << 8) | rgb[2];
      const std::uint32_t theirs = compare == Compare::indices
                                       ? p.pixels[static_cast<std::size_t>(y) * p.width + x]
                                       : peer::colour_at(p, x, y);
      if (ours != theirs) {
        return ::testing::AssertionFailure()
               << std::hex << "at " << std::dec << x << "," << y << std::hex << ": ours " << ours
               << ", libavcodec " << theirs;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(IffSamples, ByteRunPbmPicturesMatchLibavcodecOnTheScreen) {
  if (!fs::is_directory(kLbm)) GTEST_SKIP() << "sample files not found at " << kLbm;
  int compared = 0;
  for (const auto& path : all_lbm_files()) {
    if (path.parent_path().filename() == "malformed") continue;
    const auto file = read_file(path);
    if (!is_byterun_pbm(file)) continue;
    SCOPED_TRACE(path.filename().string());
    std::vector<peer::Frame> frames;
    std::string error;
    ASSERT_TRUE(peer::decode_file(path.string(), frames, error)) << error;
    ASSERT_EQ(frames.size(), 1u);
    const peer::Frame& p = frames[0];

    std::vector<std::uint8_t> screen(codec::IFF_SCREEN_SIZE, 0xEE);
    codec::IffPicture picture;
    ASSERT_EQ(codec::IFF2SCR(file, screen.data(), picture), codec::IffStatus::ok);
    ASSERT_TRUE(screen_shows(screen, picture, p, Compare::indices));
    for (int c = 0; c < 256; ++c) {
      const std::uint32_t rgb = p.palette[static_cast<std::size_t>(c)];
      ASSERT_EQ((rgb >> 16) & 255, picture.palette[c * 3 + 0]) << "colour " << c;
      ASSERT_EQ((rgb >> 8) & 255, picture.palette[c * 3 + 1]) << "colour " << c;
      ASSERT_EQ(rgb & 255, picture.palette[c * 3 + 2]) << "colour " << c;
    }
    ++compared;
  }
  EXPECT_GE(compared, 40);
}

bool refused(codec::IffStatus status) {
  using codec::IffStatus;
  return status != IffStatus::ok && status != IffStatus::truncated;
}

// Every sample libavcodec decodes shows, within the screen, in the colours
// libavcodec gives it, or is refused as a whole; every other sample decodes
// or is refused without any access outside the file or the screen.
TEST(IffSamples, EverySampleShowsAsLibavcodecShowsItOrIsRefused) {
  if (!fs::is_directory(kLbm)) GTEST_SKIP() << "sample files not found at " << kLbm;
  int shown = 0;
  int planar_shown = 0;
  for (const auto& path : all_lbm_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto file = read_file(path);
    // an exact-size heap copy, so a read past the end is caught
    std::vector<std::uint8_t> exact(file.begin(), file.end());
    exact.shrink_to_fit();
    std::vector<std::uint8_t> screen(codec::IFF_SCREEN_SIZE, 0xEE);
    codec::IffPicture picture;
    const codec::IffStatus status = codec::IFF2SCR(exact, screen.data(), picture);
    if (path.filename() == "pbmjs_INVALID_CHUNK_ID.LBM") {
      // the FORM header is not read: only the BMHD, CMAP and BODY tags count
      EXPECT_EQ(status, codec::IffStatus::ok);
    }
    std::vector<peer::Frame> frames;
    std::string error;
    if (!peer::decode_file(path.string(), frames, error, true) || frames.size() != 1) continue;
    if (refused(status)) continue;
    ASSERT_EQ(status, codec::IffStatus::ok) << codec::iff_status_message(status);
    const peer::Frame& p = frames[0];
    ASSERT_TRUE(screen_shows(screen, picture, p, Compare::colours));
    ++shown;
    if (picture.planar) ++planar_shown;
  }
  EXPECT_GT(shown, 0);
  EXPECT_GT(planar_shown, 0);
}

}  // namespace
