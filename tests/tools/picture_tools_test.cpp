// mkfli, mklbm and fli2png run as programs: round trips through their files,
// libavcodec's view of what they write, and their refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/fli.h"
#include "codec/iff.h"
#include "tests/codec/fli_peer_decoder.h"
#include "tests/tools/tool_run_fixture.h"
#include "tools/common/png_io.h"

namespace fs = std::filesystem;

namespace {

class PictureTools : public ToolRunTest {
 protected:
  // A 320x200 frame: a square at `offset` over bands; palette shifted by `shade`.
  std::string write_frame(const std::string& name, int offset, int shade, int width = 320,
                          int height = 200) {
    tools::IndexedImage image;
    image.width = width;
    image.height = height;
    image.palette_size = 256;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool square = x >= offset && x < offset + 40 && y >= 80 && y < 120;
        image.pixels[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(square ? 200 : (y / 8) % 16);
      }
    }
    for (int i = 0; i < 768; ++i) {
      image.palette[i] = tools::dac_to_8bit(static_cast<std::uint8_t>((i / 3 + shade) % 64));
    }
    return write_png(name, image);
  }
};

TEST_F(PictureTools, MkfliFramesComeBackThroughFli2pngAndLibavcodec) {
  std::string frames;
  for (int f = 0; f < 4; ++f) {
    frames += " " + write_frame("in" + std::to_string(f) + ".png", 20 + 30 * f, f < 2 ? 0 : 5);
  }
  ASSERT_EQ(run("mkfli", "-s 7 -o " + path("a.fli") + frames), 0) << stderr_;

  const Bytes file = read_file(path("a.fli"));
  codec::FliFileDecoder decoder;
  ASSERT_EQ(decoder.open(file), codec::FliStatus::ok);
  EXPECT_EQ(decoder.header().FLIH_FRAMES, 4);
  EXPECT_EQ(decoder.header().FLIH_SPEED, 7);

  ASSERT_EQ(run("fli2png", path("a.fli") + " " + path("out")), 0) << stderr_;
  std::vector<peer::Frame> peer_frames;
  std::string error;
  ASSERT_TRUE(peer::decode_file(path("a.fli"), peer_frames, error)) << error;
  ASSERT_EQ(peer_frames.size(), 5u);  // with the ring frame
  for (int f = 0; f < 4; ++f) {
    tools::IndexedImage in, out;
    ASSERT_TRUE(tools::read_indexed_png(path("in" + std::to_string(f) + ".png"), in, error));
    char name[32];
    std::snprintf(name, sizeof name, "out%04d.png", f + 1);
    ASSERT_TRUE(tools::read_indexed_png(path(name), out, error)) << error;
    EXPECT_EQ(out.pixels, in.pixels) << f;
    EXPECT_EQ(out.palette, in.palette) << f;  // 6-bit values widened the same way
    EXPECT_EQ(peer_frames[static_cast<std::size_t>(f)].pixels, in.pixels) << f;
    // libavcodec widens a 6-bit DAC value its own way ((v << 2) | (v >> 4));
    // the DAC value itself must come back: entry 10 is 10 + the frame's shade.
    const std::uint32_t dac = static_cast<std::uint32_t>(10 + (f < 2 ? 0 : 5));
    EXPECT_EQ((peer_frames[static_cast<std::size_t>(f)].palette[10] >> 2) & 0x3F3F3F,
              dac << 16 | dac << 8 | dac)
        << f;
  }
  EXPECT_FALSE(fs::exists(path("out0005.png")));
  ASSERT_EQ(run("fli2png", "-r " + path("a.fli") + " " + path("ring")), 0) << stderr_;
  EXPECT_TRUE(fs::exists(path("ring0005.png")));
}

TEST_F(PictureTools, MkfliWithOnePaletteUsesItForEveryFrame) {
  const std::string a = write_frame("a.png", 0, 0);
  const std::string b = write_frame("b.png", 50, 9);
  const std::string pal = write_frame("pal.png", 0, 20);
  ASSERT_EQ(run("mkfli", "-p " + pal + " -o " + path("p.fli") + " " + a + " " + b), 0) << stderr_;
  const Bytes file = read_file(path("p.fli"));
  codec::FliFileDecoder decoder;
  ASSERT_EQ(decoder.open(file), codec::FliStatus::ok);
  ASSERT_EQ(decoder.next_frame(), codec::FliStatus::ok);
  EXPECT_EQ(decoder.palette()[0], 20);
  ASSERT_EQ(decoder.next_frame(), codec::FliStatus::ok);
  EXPECT_EQ(decoder.palette()[0], 20);
}

TEST_F(PictureTools, MklbmPictureDecodesBackWithOursAndLibavcodec) {
  const std::string in = write_frame("pic.png", 100, 3, 256, 180);
  ASSERT_EQ(run("mklbm", in + " " + path("pic.lbm")), 0) << stderr_;
  const Bytes file = read_file(path("pic.lbm"));
  Bytes screen(codec::IFF_SCREEN_SIZE, 0);
  codec::IffPicture picture;
  ASSERT_EQ(codec::IFF2SCR(file, screen.data(), picture), codec::IffStatus::ok);
  tools::IndexedImage source;
  std::string error;
  ASSERT_TRUE(tools::read_indexed_png(in, source, error));
  for (int y = 0; y < 180; ++y) {
    ASSERT_TRUE(std::equal(source.pixels.begin() + y * 256, source.pixels.begin() + (y + 1) * 256,
                           screen.begin() + y * 320));
  }
  EXPECT_TRUE(std::equal(source.palette.begin(), source.palette.end(), picture.palette.begin()));
  std::vector<peer::Frame> frames;
  ASSERT_TRUE(peer::decode_file(path("pic.lbm"), frames, error)) << error;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels, source.pixels);
}

// A PNG in RGB, as an image editor saves it by default.
std::string write_rgb_png(const std::string& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 320;
  image.height = 200;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(320 * 200 * 3, 40);
  png_image_write_to_file(&image, p.c_str(), 0, rgb.data(), 0, nullptr);
  return p;
}

TEST_F(PictureTools, ToolsRefuseWhatTheyCannotUseWithAReason) {
  const std::string rgb = write_rgb_png(path("rgb.png"));
  const std::string small = write_frame("small.png", 0, 0, 100, 100);
  const std::string odd = write_frame("odd.png", 0, 0, 101, 20);
  std::ofstream(path("text.png")) << "not a picture";
  struct Case {
    const char* tool;
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"mkfli", "-o " + path("x.fli") + " " + rgb, 1, "not an 8-bit palette PNG (colour type RGB"},
      {"mkfli", "-o " + path("x.fli") + " " + small, 1, "100x100; frames must be 320x200"},
      {"mkfli", "-o " + path("x.fli") + " " + path("text.png"), 1, "not a PNG file"},
      {"mkfli", "-o " + path("x.fli") + " " + path("none.png"), 1, "cannot open"},
      {"mkfli", "-s 70000 -o " + path("x.fli") + " " + small, 2, "bad speed"},
      {"mkfli", small, 2, "usage: mkfli"},
      {"mklbm", rgb + " " + path("x.lbm"), 1, "not an 8-bit palette PNG"},
      {"mklbm", odd + " " + path("x.lbm"), 1, "width 101 is odd"},
      {"mklbm", odd, 2, "usage: mklbm"},
      {"fli2png", path("none.fli") + " " + path("o"), 1, "cannot open"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(run(k.tool, k.args), k.status) << k.tool << " " << k.args;
    EXPECT_NE(stderr_.find(k.message), std::string::npos) << k.tool << ": " << stderr_;
  }
  EXPECT_FALSE(fs::exists(path("x.fli")));
  EXPECT_FALSE(fs::exists(path("x.lbm")));
}

TEST_F(PictureTools, Fli2pngNamesTheDamage) {
  Bytes flc(128, 0);
  flc[4] = 0x12, flc[5] = 0xAF, flc[6] = 1;
  std::ofstream(path("a.flc"), std::ios::binary)
      .write(reinterpret_cast<const char*>(flc.data()), 128);
  EXPECT_EQ(run("fli2png", path("a.flc") + " " + path("o")), 1);
  EXPECT_NE(stderr_.find("Cant find .flc file."), std::string::npos) << stderr_;

  Bytes cut(128, 0);
  cut[4] = 0x11, cut[5] = 0xAF, cut[6] = 1;
  cut.insert(cut.end(), {100, 0, 0, 0, 0xFA, 0xF1, 1, 0});  // frame header cut short
  std::ofstream(path("cut.fli"), std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  EXPECT_EQ(run("fli2png", path("cut.fli") + " " + path("o")), 1);
  EXPECT_NE(stderr_.find("frame 1: Error in .flc file."), std::string::npos) << stderr_;
}

TEST(PngIo, PalettePicturesOfSmallDepthsAreUnpackedToBytes) {
  const fs::path p =
      fs::temp_directory_path() / ("kit_png4_" + std::to_string(::getpid()) + ".png");
  {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 1;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 4;
    const std::uint8_t pixels[4] = {0, 1, 2, 3};
    const std::uint8_t colormap[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_TRUE(png_image_write_to_file(&image, p.c_str(), 0, pixels, 0, colormap));
  }
  tools::IndexedImage read;
  std::string error;
  ASSERT_TRUE(tools::read_indexed_png(p.string(), read, error)) << error;
  fs::remove(p);
  EXPECT_EQ(read.width, 4);
  EXPECT_EQ(read.palette_size, 4);
  EXPECT_EQ(read.pixels, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(read.palette[3], 255);
  EXPECT_EQ(read.palette[12], 0);  // entries past the file's palette are black
}

}  // namespace
