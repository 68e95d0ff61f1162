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
    ASSERT_EQ(picture.width, p.width);
    ASSERT_EQ(picture.height, p.height);
    const int w = std::min(p.width, 320);
    const int h = std::min(p.height, 200);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t ours = screen[static_cast<std::size_t>(y) * 320 + x];
        if (x < w && y < h) {
          ASSERT_EQ(ours, p.pixels[static_cast<std::size_t>(y) * p.width + x]) << x << "," << y;
        } else {
          ASSERT_EQ(ours, 0xEE) << "outside the picture at " << x << "," << y;
        }
      }
    }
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

TEST(IffSamples, EveryOtherSampleDecodesOrIsRefusedWithinBounds) {
  if (!fs::is_directory(kLbm)) GTEST_SKIP() << "sample files not found at " << kLbm;
  int files = 0;
  for (const auto& path : all_lbm_files()) {
    SCOPED_TRACE(path.filename().string());
    auto file = read_file(path);
    // an exact-size heap copy, so a read past the end is caught
    std::vector<std::uint8_t> exact(file.begin(), file.end());
    exact.shrink_to_fit();
    std::vector<std::uint8_t> screen(codec::IFF_SCREEN_SIZE);
    codec::IffPicture picture;
    const codec::IffStatus status = codec::IFF2SCR(exact, screen.data(), picture);
    if (path.filename() == "pbmjs_INVALID_CHUNK_ID.LBM") {
      // the FORM header is not read: only the BMHD, CMAP and BODY tags count
      EXPECT_EQ(status, codec::IffStatus::ok);
    }
    if (is_byterun_pbm(file) && path.parent_path().filename() != "malformed") {
      EXPECT_EQ(status, codec::IffStatus::ok);
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
