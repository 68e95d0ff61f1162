// The VGA DAC's ports, the headless picture writer, and the built introplay
// run headless (the terminal front end's keys: tests/host/halfblock_test.cpp).
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "host/frontend/png.h"
#include "tests/player/player_fixture.h"

namespace {

using FrontEnds = PlayerTest;

TEST_F(FrontEnds, DacIndexAndDataPorts) {
  host::vga::out_port(0x3C8, 254);
  for (std::uint8_t v : {1, 2, 3, 0xFF, 5, 6, 7}) host::vga::out_port(0x3C9, v);
  EXPECT_EQ(host::vga::dac()[254], (host::vga::Rgb{1, 2, 3}));
  EXPECT_EQ(host::vga::dac()[255], (host::vga::Rgb{63, 5, 6}));  // 6 bits kept
  EXPECT_EQ(host::vga::dac()[0][0], 7);                          // the index wrapped
  host::vga::out_port(0x3C7, 255);
  EXPECT_EQ(host::vga::in_port(0x3C9), 63);
  EXPECT_EQ(host::vga::in_port(0x3C9), 5);
  EXPECT_EQ(host::vga::in_port(0x3C9), 6);
  EXPECT_EQ(host::vga::in_port(0x3C9), 7);  // on to entry 0
  EXPECT_EQ(host::vga::to_8bit(63), 255);
  EXPECT_EQ(host::vga::to_8bit(1), 4);  // (255 + 31) / 63
  EXPECT_EQ(host::vga::to_8bit(0), 0);
}

// Reads a 320x200 RGB PNG; false when it is not one.
bool read_png(const std::string& path, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  return ok && image.width == 320 && image.height == 200;
}

std::set<std::string> files_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

TEST_F(FrontEnds, PicturesAreWrittenForTicksThatEndDifferent) {
  const std::filesystem::path dir = drive_c() / "frames";
  std::string error;
  host::set_frontend(
      host::make_png_frontend(dir.string(), host::player_machine::tick_number, error));
  ASSERT_TRUE(error.empty()) << error;
  host::bios::set_video_mode(0x13);
  start_tick();
  host::vga::out_port(0x3C8, 0);
  for (int i = 0; i < 3; ++i) host::vga::out_port(0x3C9, 63);  // colour 0 white: tick 0
  FRAME();
  FRAME();                             // ticks 1 and 2 unchanged: no pictures
  host::vga::frame_buffer()[321] = 1;  // a change during tick 2 that does not last to its end
  host::frontend().present();
  host::vga::frame_buffer()[321] = 0;
  FRAME();
  host::vga::out_port(0x3C8, 1);  // tick 3 ends with pixel (0, 0) in colour 1
  for (std::uint8_t v : {10, 20, 30}) host::vga::out_port(0x3C9, v);
  host::vga::frame_buffer()[0] = 1;
  FRAME();
  host::frontend().shutdown();
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"000000.png", "000003.png"}));
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(read_png((dir / "000003.png").string(), rgb));
  EXPECT_EQ(rgb[0], (10 * 255 + 31) / 63);
  EXPECT_EQ(rgb[1], (20 * 255 + 31) / 63);
  EXPECT_EQ(rgb[2], (30 * 255 + 31) / 63);
  EXPECT_EQ(rgb[3], 255);
  EXPECT_EQ(rgb[(321) * 3], 255);
}

// Runs the built introplay in `dir` with `env`; its standard output (and,
// with `with_stderr`, its standard error) in `out`.
int run_introplay(const std::filesystem::path& dir, const std::string& env, const std::string& args,
                  std::string& out, bool with_stderr = false) {
  const std::string command = "cd '" + dir.string() + "' && env HOSTDOS_DRIVES='C=" + dir.string() +
                              "' " + env + " '" KIT_BIN_DIR "/introplay' " + args +
                              (with_stderr ? " 2>&1" : " 2>/dev/null");
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FrontEnds, IntroplayWithoutArgumentsSaysSo) {
  std::string out;
  EXPECT_EQ(run_introplay(drive_c(), "HOSTDOS_VIDEO=none", "", out), 255);
  EXPECT_EQ(out, "Error in script - You can figure out why yourself.\n");
}

TEST_F(FrontEnds, IntroplayHelpPrintsTheUsageAndPlaysNothing) {
  for (const char* flag : {"--help", "-h"}) {
    std::string out;
    EXPECT_EQ(run_introplay(drive_c(), "HOSTDOS_VIDEO=none", flag, out), 0) << flag;
    EXPECT_EQ(out.rfind("usage: introplay SCRIPT DRIVER TUNE[+]\n", 0), 0u) << flag;
    EXPECT_NE(out.find("Exit status:"), std::string::npos) << flag;
  }
}

// A picture folder nothing can be written into (proc's folders take no new
// files, whoever asks) ends the run with a word, at the start or at the first
// picture, instead of playing on and writing nothing.
TEST_F(FrontEnds, APictureFolderThatCannotBeWrittenStopsTheRun) {
  std::ofstream(drive_c() / "SHOW.TXT", std::ios::binary) << "/ nothing to show\r\n";
  std::string out;
  EXPECT_EQ(
      run_introplay(drive_c(), "HOSTDOS_VIDEO=png:/proc/self", "show.txt none.drv 1", out, true),
      1);
  EXPECT_NE(out.find("/proc/self"), std::string::npos) << out;
  EXPECT_NE(out.find("cannot write"), std::string::npos) << out;
}

// No window: the show plays on (in the terminal, or here, with no terminal,
// without a display) and says why. Without a display SDL would pick a driver
// that draws nowhere, and the show would play unseen.
TEST_F(FrontEnds, AWindowThatCannotOpenIsToldAndTheShowPlaysOn) {
  std::ofstream(drive_c() / "SHOW.TXT", std::ios::binary) << "/ nothing to show\r\n";
  struct Case {
    const char* env;
    const char* why;  // after "cannot open a window: "
  };
  const Case cases[] = {
      {"SDL_VIDEODRIVER=no-such-driver", ""},
      {"DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=",
       "no display is reachable (SDL found only its "},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run_introplay(drive_c(), std::string("HOSTDOS_VIDEO=sdl ") + c.env,
                            "show.txt none.drv 1", out, true),
              0)
        << c.env;
    EXPECT_NE(out.find(std::string("introplay: cannot open a window: ") + c.why), std::string::npos)
        << c.env << ": " << out;
    EXPECT_NE(out.find("; the show plays without a display\n"), std::string::npos) << out;
  }
}

TEST_F(FrontEnds, IntroplayHeadlessOnACommentOnlyScriptWritesBlackPictures) {
  std::ofstream(drive_c() / "SHOW.TXT", std::ios::binary)
      << "/ nothing to show\r\n\r\n   \r\n/ end\r\n";
  std::filesystem::copy_file(std::filesystem::path(KIT_BIN_DIR) / "DEMOMUS.DRV",
                             drive_c() / "DEMOMUS.DRV");
  const std::filesystem::path frames = drive_c() / "frames";
  std::string out;
  EXPECT_EQ(run_introplay(drive_c(), "HOSTDOS_VIDEO=png:" + frames.string(),
                          "show.txt demomus.drv 1", out),
            0);
  EXPECT_EQ(out, "");
  const auto names = files_in(frames);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(read_png((frames / name).string(), rgb)) << name;
    for (std::uint8_t v : rgb) ASSERT_EQ(v, 0) << name;
  }
}

}  // namespace
