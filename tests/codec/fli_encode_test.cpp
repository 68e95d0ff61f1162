// The FLI and IFF encoders behind mkfli and mklbm: what they write decodes
// back to the source frames with our decoder and with libavcodec.
#include "codec/fli_encode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/fli.h"
#include "codec/iff.h"
#include "codec/iff_encode.h"
#include "tests/codec/fli_peer_decoder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Movie {
  std::vector<Bytes> pixels;
  std::vector<Bytes> palettes;
  std::vector<codec::FliSourceFrame> frames() const {
    std::vector<codec::FliSourceFrame> out;
    for (std::size_t i = 0; i < pixels.size(); ++i) out.push_back({pixels[i], palettes[i]});
    return out;
  }
};

// A ball moving over stripes; the palette changes on frame 2 only in entries
// 16..31, and frame 4 is noise (a delta larger than the screen).
Movie test_movie() {
  Movie m;
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>((i * 5) % 64);
  std::mt19937 random(7);
  for (int f = 0; f < 6; ++f) {
    Bytes px(codec::FLI_SCREEN_SIZE);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int dx = x - (40 + f * 30), dy = y - 100;
        std::uint8_t c = static_cast<std::uint8_t>((y / 10) % 8);
        if (dx * dx + dy * dy < 400) c = static_cast<std::uint8_t>(20 + f);
        px[static_cast<std::size_t>(y) * 320 + x] = c;
      }
    }
    if (f == 4) {
      for (auto& p : px) p = static_cast<std::uint8_t>(random());
    }
    if (f == 2) {
      for (int i = 16 * 3; i < 32 * 3; ++i) palette[i] = static_cast<std::uint8_t>(63 - palette[i]);
    }
    m.pixels.push_back(px);
    m.palettes.push_back(palette);
  }
  return m;
}

struct ChunkInfo {
  std::uint16_t type;
  std::uint32_t size;
};

// The chunk list of every frame in the file, ring frame included.
std::vector<std::vector<ChunkInfo>> chunk_lists(const Bytes& file) {
  std::vector<std::vector<ChunkInfo>> out;
  codec::ByteReader in(file);
  in.seek(128);
  while (in.remaining() >= 16) {
    const std::size_t start = in.pos();
    const std::uint32_t size = in.u32le();
    in.u16le();
    const unsigned chunks = in.u16le();
    in.seek(start + 16);
    std::vector<ChunkInfo> list;
    for (unsigned c = 0; c < chunks; ++c) {
      const std::size_t cs = in.pos();
      const std::uint32_t csize = in.u32le();
      list.push_back({in.u16le(), csize});
      in.seek(cs + csize);
    }
    out.push_back(list);
    in.seek(start + size);
  }
  return out;
}

// libavcodec's decoding of `file`, written to a scratch file named `name`.
bool peer_decode(const Bytes& file, const char* name, std::vector<peer::Frame>& frames,
                 std::string& error) {
  const fs::path path =
      fs::temp_directory_path() / (std::string("kit_") + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const bool decoded = peer::decode_file(path.string(), frames, error);
  fs::remove(path);
  return decoded;
}

TEST(FliEncode, FramesDecodeBackWithTheRingFrameAndTheChosenChunks) {
  const Movie m = test_movie();
  Bytes file;
  ASSERT_TRUE(codec::fli_encode(m.frames(), 5, file));

  codec::FliFileDecoder decoder;
  ASSERT_EQ(decoder.open(file), codec::FliStatus::ok);
  EXPECT_EQ(decoder.header().FLIH_FRAMES, 6);
  EXPECT_EQ(decoder.header().FLIH_SPEED, 5);
  EXPECT_EQ(decoder.header().FLIH_LENGTH, file.size());
  for (std::size_t f = 0; f <= m.pixels.size(); ++f) {
    ASSERT_EQ(decoder.next_frame(), codec::FliStatus::ok) << f;
    const std::size_t want = f % m.pixels.size();  // the ring frame shows frame 1 again
    ASSERT_TRUE(std::equal(m.pixels[want].begin(), m.pixels[want].end(), decoder.screen().begin()))
        << f;
    ASSERT_TRUE(
        std::equal(m.palettes[want].begin(), m.palettes[want].end(), decoder.palette().begin()))
        << f;
  }
  EXPECT_FALSE(decoder.has_more());

  const auto lists = chunk_lists(file);
  ASSERT_EQ(lists.size(), 7u);
  ASSERT_EQ(lists[0].size(), 2u);
  EXPECT_EQ(lists[0][0].type, codec::FLI_COLOR);
  EXPECT_EQ(lists[0][1].type, codec::FLI_BRUN);
  ASSERT_EQ(lists[1].size(), 1u);  // same colours: no colour chunk
  EXPECT_EQ(lists[1][0].type, codec::FLI_LC);
  ASSERT_EQ(lists[2].size(), 2u);
  EXPECT_EQ(lists[2][0].type, codec::FLI_COLOR);
  EXPECT_EQ(lists[2][0].size, 6u + 2 + 2 + 16 * 3);  // one packet of the 16 changed entries
  EXPECT_NE(lists[4].back().type, codec::FLI_LC);    // noise: the whole screen instead
  for (const auto& frame : lists) {
    std::size_t bytes = 16;
    for (const auto& c : frame) bytes += c.size;
    EXPECT_LE(bytes, codec::FLI_MAX_FRAME_SIZE);
  }
}

TEST(FliEncode, AnUnchangedFrameHasNoChunks) {
  Movie m = test_movie();
  m.pixels[1] = m.pixels[0];
  m.pixels.resize(2);
  m.palettes.resize(2);
  Bytes file;
  ASSERT_TRUE(codec::fli_encode(m.frames(), 0, file));
  const auto lists = chunk_lists(file);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_TRUE(lists[1].empty());
  EXPECT_TRUE(lists[2].empty());
}

TEST(FliEncode, RefusesNoFramesAndWrongSizes) {
  Bytes file;
  EXPECT_FALSE(codec::fli_encode({}, 5, file));
  const Bytes small(100), palette(768);
  const codec::FliSourceFrame bad[] = {{small, palette}};
  EXPECT_FALSE(codec::fli_encode(bad, 5, file));
}

TEST(FliEncode, LibavcodecDecodesTheSameFrames) {
  const Movie m = test_movie();
  Bytes file;
  ASSERT_TRUE(codec::fli_encode(m.frames(), 4, file));
  std::vector<peer::Frame> frames;
  std::string error;
  ASSERT_TRUE(peer_decode(file, "encode.fli", frames, error)) << error;
  ASSERT_EQ(frames.size(), m.pixels.size() + 1);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::size_t want = f % m.pixels.size();
    ASSERT_EQ(frames[f].pixels, m.pixels[want]) << f;
    for (int c = 0; c < 256; ++c) {
      ASSERT_EQ((frames[f].palette[static_cast<std::size_t>(c)] >> 18) & 63,
                m.palettes[want][c * 3])
          << f << " " << c;
    }
  }
}

TEST(IffEncode, PicturesDecodeBackWithOursAndLibavcodec) {
  const int w = 200, h = 120;
  Bytes pixels(static_cast<std::size_t>(w) * h), palette(768);
  std::mt19937 random(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // runs, literals and a noisy band
      pixels[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>(y > 80 ? random() : (x / 7 + y) % 256);
    }
  }
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(255 - i % 256);
  Bytes file;
  ASSERT_TRUE(codec::iff_encode_pbm(w, h, pixels, palette, file));

  Bytes screen(codec::IFF_SCREEN_SIZE, 0);
  codec::IffPicture pic;
  ASSERT_EQ(codec::IFF2SCR(file, screen.data(), pic), codec::IffStatus::ok);
  for (int y = 0; y < h; ++y) {
    ASSERT_TRUE(
        std::equal(pixels.begin() + y * w, pixels.begin() + (y + 1) * w, screen.begin() + y * 320))
        << y;
  }
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), pic.palette.begin()));

  std::vector<peer::Frame> frames;
  std::string error;
  ASSERT_TRUE(peer_decode(file, "encode.lbm", frames, error)) << error;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, w);
  EXPECT_EQ(frames[0].pixels, pixels);
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t rgb = frames[0].palette[static_cast<std::size_t>(c)];
    ASSERT_EQ(rgb >> 16 & 255, palette[c * 3]) << c;
    ASSERT_EQ(rgb >> 8 & 255, palette[c * 3 + 1]) << c;
    ASSERT_EQ(rgb & 255, palette[c * 3 + 2]) << c;
  }
}

TEST(IffEncode, RefusesOddWidthsAndWrongSizes) {
  Bytes file;
  const Bytes palette(768);
  EXPECT_FALSE(codec::iff_encode_pbm(3, 1, Bytes(3), palette, file));
  EXPECT_FALSE(codec::iff_encode_pbm(4, 2, Bytes(7), palette, file));
  EXPECT_FALSE(codec::iff_encode_pbm(4, 2, Bytes(8), Bytes(700), file));
}

}  // namespace
