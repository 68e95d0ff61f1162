// mkims runs as a program: its imploded screens decode to the palette and
// the pixels of the PNG, and it refuses pictures it cannot turn into one.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "tests/tools/tool_run_fixture.h"
#include "tools/common/png_io.h"

namespace fs = std::filesystem;

namespace {

class Mkims : public ToolRunTest {
 protected:
  int run(const std::string& args) { return ToolRunTest::run("mkims", args); }

  // A picture with bands, a gradient and a square; `colours` palette entries.
  tools::IndexedImage picture(int width, int height, int colours) {
    tools::IndexedImage image;
    image.width = width;
    image.height = height;
    image.palette_size = colours;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int v = y < 100 ? y / 10 : (x * 3 + y) / 7;
        const bool square = x >= 140 && x < 180 && y >= 80 && y < 120;
        image.pixels[static_cast<std::size_t>(y * width + x)] =
            static_cast<std::uint8_t>((square ? 5 : v) % colours);
      }
    }
    for (int i = 0; i < colours * 3; ++i)
      image.palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
  }
};

TEST_F(Mkims, ScreenDecodesToPaletteThenPixels) {
  const tools::IndexedImage image = picture(320, 200, 256);
  const std::string png = write_png("in.png", image);
  struct Variant {
    const char* args;
    std::uint8_t mode;
    std::uint8_t dict_bits;
  };
  for (const Variant& v :
       {Variant{"", 0, 6}, Variant{"--ascii --dict 1024", 1, 4}, Variant{"--dict 2048", 0, 5}}) {
    SCOPED_TRACE(v.args);
    ASSERT_EQ(run(std::string(v.args) + " " + png + " " + path("out.ims")), 0) << stderr_;
    const Bytes stream = read_file(path("out.ims"));
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream[0], v.mode);
    EXPECT_EQ(stream[1], v.dict_bits);
    EXPECT_LT(stream.size(), 64768u / 4) << "a banded screen should compress well";

    Bytes screen;
    const codec::ExplodeResult r = codec::explode(stream, screen);
    ASSERT_TRUE(r.ok()) << codec::explode_reason(r.status);
    EXPECT_EQ(r.consumed, stream.size());
    ASSERT_EQ(screen.size(), 64768u);
    EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.end(), screen.begin()));
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), screen.begin() + 768));
  }
}

TEST_F(Mkims, PaletteEntriesThePngLacksAreBlack) {
  const tools::IndexedImage image = picture(320, 200, 16);
  ASSERT_EQ(run(write_png("in.png", image) + " " + path("out.ims")), 0) << stderr_;
  Bytes screen;
  ASSERT_TRUE(codec::explode(read_file(path("out.ims")), screen).ok());
  ASSERT_EQ(screen.size(), 64768u);
  EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.begin() + 48, screen.begin()));
  EXPECT_TRUE(
      std::all_of(screen.begin() + 48, screen.begin() + 768, [](auto c) { return c == 0; }));
}

TEST_F(Mkims, RefusesWhatIsNoScreen) {
  // An RGB PNG, through libpng's simple interface.
  std::vector<std::uint8_t> rgb(320 * 200 * 3, 0x80);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 320;
  img.height = 200;
  img.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&img, path("rgb.png").c_str(), 0, rgb.data(), 0, nullptr));
  std::ofstream(path("text.png")) << "not a picture";

  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"wrong size", write_png("small.png", picture(200, 100, 256)) + " " + path("out.ims"), 1,
       "exactly 320x200"},
      {"one line too many", write_png("tall.png", picture(320, 201, 256)) + " " + path("out.ims"),
       1, "320x201"},
      {"RGB", path("rgb.png") + " " + path("out.ims"), 1, "palette"},
      {"not a PNG", path("text.png") + " " + path("out.ims"), 1, "not a PNG"},
      {"missing input", path("absent.png") + " " + path("out.ims"), 1, "cannot open"},
      {"bad dictionary",
       "--dict 3000 " + write_png("ok.png", picture(320, 200, 4)) + " " + path("out.ims"), 2,
       "1024, 2048 or 4096"},
      {"no output name", path("ok.png"), 2, "usage"},
      {"unknown option", "--fast " + path("ok.png") + " " + path("out.ims"), 2, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.args), c.status);
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
    EXPECT_FALSE(fs::exists(path("out.ims")));
  }
}

TEST_F(Mkims, UnwritableOutputIsAnError) {
  const std::string png = write_png("in.png", picture(320, 200, 256));
  EXPECT_EQ(run(png + " " + path("no/such/dir/out.ims")), 1);
  EXPECT_NE(stderr_.find("cannot write"), std::string::npos) << stderr_;
}

}  // namespace
