// Cross-checks of the FLI decoder against libavcodec on the sample files:
// every frame's pixel indices and palette must be what ffmpeg decodes, and
// every damaged sample must be refused or decoded without any access outside
// the buffers (the test build runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/fli.h"
#include "tests/codec/fli_peer_decoder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(KIT_SHARED_DIR) / "samples";

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReferenceFrame {
  std::string pixels_md5;
  std::string palette_md5;
};

// Reads "<frame> <pixel md5> <palette md5>" lines, skipping comments.
std::vector<ReferenceFrame> read_reference(const fs::path& path) {
  std::vector<ReferenceFrame> frames;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index = 0;
    ReferenceFrame f;
    fields >> index >> f.pixels_md5 >> f.palette_md5;
    frames.push_back(f);
  }
  return frames;
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The valid FLI samples: magic 0xAF11 with a reference list.
std::vector<fs::path> valid_fli_samples() {
  std::vector<fs::path> out;
  for (const auto& path : files_in(kSamples / "fli")) {
    const auto bytes = read_file(path);
    if (bytes.size() >= 6 && bytes[4] == 0x11 && bytes[5] == 0xAF) out.push_back(path);
  }
  return out;
}

#define SKIP_WITHOUT_SAMPLES()                                                              \
  if (!fs::is_directory(kSamples / "fli")) {                                                \
    GTEST_SKIP() << "sample files not found at " << kSamples << " (KIT_SHARED_DIR absent)"; \
  }

TEST(FliSamples, EveryFrameMatchesTheFfmpegReferenceList) {
  SKIP_WITHOUT_SAMPLES();
  const auto samples = valid_fli_samples();
  ASSERT_FALSE(samples.empty());
  for (const auto& path : samples) {
    SCOPED_TRACE(path.filename().string());
    const auto reference =
        read_reference(kSamples / "reference_ffmpeg" / (path.filename().string() + ".pal8md5.txt"));
    const auto file = read_file(path);
    codec::FliFileDecoder decoder;
    ASSERT_EQ(decoder.open(file), codec::FliStatus::ok);
    const int frames = decoder.header().FLIH_FRAMES;
    // ffmpeg also decodes the ring frame
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(frames) + 1);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(decoder.next_frame(), codec::FliStatus::ok) << "frame " << i;
      ASSERT_EQ(peer::md5_hex(decoder.screen().data(), decoder.screen().size()),
                reference[i].pixels_md5)
          << "frame " << i;
      ASSERT_EQ(peer::fli_palette_md5(decoder.palette().data()), reference[i].palette_md5)
          << "frame " << i;
    }
  }
}

TEST(FliSamples, EveryFrameMatchesLibavcodecAtRunTime) {
  SKIP_WITHOUT_SAMPLES();
  for (const auto& path : valid_fli_samples()) {
    SCOPED_TRACE(path.filename().string());
    std::vector<peer::Frame> peer_frames;
    std::string error;
    ASSERT_TRUE(peer::decode_file(path.string(), peer_frames, error)) << error;
    const auto file = read_file(path);
    codec::FliFileDecoder decoder;
    ASSERT_EQ(decoder.open(file), codec::FliStatus::ok);
    const int frames = decoder.header().FLIH_FRAMES;
    ASSERT_GE(peer_frames.size(), static_cast<std::size_t>(frames));
    // the ring frame too, when the file has one
    for (int i = 0; i < frames + 1 && decoder.has_more(); ++i) {
      ASSERT_EQ(decoder.next_frame(), codec::FliStatus::ok) << "frame " << i;
      const auto& p = peer_frames[static_cast<std::size_t>(i)];
      ASSERT_EQ(p.width, 320);
      ASSERT_EQ(p.height, 200);
      ASSERT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), decoder.screen().begin()))
          << "frame " << i;
      for (int c = 0; c < 256; ++c) {
        const std::uint32_t rgb = p.palette[static_cast<std::size_t>(c)];
        // compare on the 6-bit scale: libavcodec widens v to v << 2 | v >> 4
        ASSERT_EQ((rgb >> 18) & 63, decoder.palette()[c * 3 + 0])
            << "frame " << i << " colour " << c;
        ASSERT_EQ((rgb >> 10) & 63, decoder.palette()[c * 3 + 1])
            << "frame " << i << " colour " << c;
        ASSERT_EQ((rgb >> 2) & 63, decoder.palette()[c * 3 + 2])
            << "frame " << i << " colour " << c;
      }
    }
  }
}

// The later format and the damaged files: refused with a status, or decoded
// as far as they go, never with an access outside the buffers.
TEST(FliSamples, DamagedAndLaterFormatFilesAreRefusedSafely) {
  SKIP_WITHOUT_SAMPLES();
  std::vector<fs::path> files = files_in(kSamples / "fli" / "malformed");
  for (const auto& p : files_in(kSamples / "flc")) files.push_back(p);
  ASSERT_FALSE(files.empty());
  int refused = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const auto file = read_file(path);
    codec::FliFileDecoder decoder;
    codec::FliStatus status = decoder.open(file);
    if (file.size() >= 6 && file[4] == 0x12 && file[5] == 0xAF) {
      EXPECT_EQ(status, codec::FliStatus::flc_file);
    }
    for (int i = 0; status == codec::FliStatus::ok && i < decoder.header().FLIH_FRAMES; ++i) {
      status = decoder.next_frame();
    }
    if (status != codec::FliStatus::ok) ++refused;
  }
  // every one of these files is damaged somewhere or in the later format
  EXPECT_EQ(refused, static_cast<int>(files.size()));
}

}  // namespace
