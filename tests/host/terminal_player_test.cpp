// The player's terminal front end: where images go, how the kind of picture
// is chosen, the pictures it writes to a pseudo-terminal (decoded and compared
// with the screen), and its pace.
#include "host/frontend/terminal_player.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend/terminal_pixels.h"
#include "host/frontend/terminal_session.h"
#include "host/keyboard.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "tests/host/pty_test_base.h"
#include "tests/host/terminal_images.h"

namespace host {
namespace {

TEST(TerminalPlayer, ImagesTakeTheLargestFourByThreeAreaAboveTheLastRow) {
  struct Case {
    TerminalSize size;
    ImagePlace place;
  };
  const Case cases[] = {
      // 640x384 above the last row: 512x384, 64x24 cells of 8x16, centred.
      {{80, 25, 8, 16}, {8, 0, 64, 24}},
      // Wide: the height decides. 59 rows of 20 = 1180; 1573 px = 157 cells.
      {{200, 60, 10, 20}, {21, 0, 157, 59}},
      // Tall: the width decides. 400 px wide, 300 high = 19 rows of 16 (304).
      {{50, 60, 8, 16}, {0, 20, 50, 19}},
      // Nothing fits: no rows above the last one, or no cell size.
      {{80, 1, 8, 16}, {0, 0, 0, 0}},
      {{80, 25, 0, 16}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ImagePlace got = image_place(c.size);
    EXPECT_EQ(got.column, c.place.column) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(got.row, c.place.row) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(got.columns, c.place.columns) << c.size.columns << "x" << c.size.rows;
    EXPECT_EQ(got.rows, c.place.rows) << c.size.columns << "x" << c.size.rows;
  }
}

TEST(TerminalPlayer, Base64AsTheStandardHasIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base64(in), want) << in;
}

TEST(TerminalPlayer, KindFromTheEnvironmentThenFromTheAnswers) {
  struct Case {
    TerminalEnvironment env;
    TermGraphics want;
  };
  const Case cases[] = {
      {{"xterm-kitty", "", "", false}, TermGraphics::kKitty},
      {{"xterm-256color", "", "", true}, TermGraphics::kKitty},
      {{"xterm-256color", "iTerm.app", "", false}, TermGraphics::kIterm},
      {{"xterm-256color", "", "iTerm2", false}, TermGraphics::kIterm},
      {{"xterm-256color", "vscode", "", false}, TermGraphics::kAuto},
      {{"", "", "", false}, TermGraphics::kAuto},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graphics_from_environment(c.env), c.want) << c.env.term << "/" << c.env.term_program;
  }
  constexpr std::uint64_t kSixel = std::uint64_t{1} << 4;
  EXPECT_EQ(graphics_from_answers(true, kSixel), TermGraphics::kKitty);
  EXPECT_EQ(graphics_from_answers(false, kSixel | 1 | (std::uint64_t{1} << 22)),
            TermGraphics::kSixel);
  EXPECT_EQ(graphics_from_answers(false, std::uint64_t{1} << 6), TermGraphics::kCells);
  EXPECT_EQ(graphics_from_answers(false, 0), TermGraphics::kCells);
}

// A pseudo-terminal of 80x25 cells; the still: 16 bars of 4 shades each.
class TerminalPlayerPty : public PtyTest {
 protected:
  void SetUp() override {
    open_pty(25, 80);
    reset_machine();
    bios::set_video_mode(0x13);
    std::uint8_t* fb = vga::frame_buffer();
    for (int y = 0; y < vga::kHeight; ++y) {
      for (int x = 0; x < vga::kWidth; ++x) fb[y * vga::kWidth + x] = (x / 20) * 4 + y / 50;
    }
    vga::out_port(vga::kDacWriteIndexPort, 0);
    for (int i = 0; i < 64; ++i) {
      vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>(i));
      vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>((i * 7) % 64));
      vga::out_port(vga::kDacDataPort, static_cast<std::uint8_t>(63 - i));
    }
  }
  void TearDown() override {
    if (responder_.joinable()) responder_.join();
    PtyTest::TearDown();
  }
  // Pixels the kernel reports (0: none, as many terminals leave them).
  void set_pixels(int width, int height) const {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ws.ws_xpixel = static_cast<unsigned short>(width);
    ws.ws_ypixel = static_cast<unsigned short>(height);
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  }
  // Answers the device-attributes query with `answer` (after reading every
  // query before it); nothing when `answer` is empty.
  void answer_queries(std::string answer) {
    responder_ = std::thread([this, answer] {
      std::string seen;
      pollfd p{master, POLLIN, 0};
      while (seen.find("\x1b[c") == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        seen.append(buffer, static_cast<std::size_t>(n));
      }
      queries_ = seen;
      if (!answer.empty()) (void)::write(master, answer.data(), answer.size());
    });
  }
  void start(const TerminalPlayerOptions& given) {
    TerminalPlayerOptions options = given;
    options.in_fd = slave;
    options.out_fd = slave;
    options.sound = false;
    std::string error;
    fe = make_terminal_player(options, error);
    ASSERT_NE(fe, nullptr) << error;
    if (responder_.joinable()) responder_.join();
  }
  // The screen as the png: front end writes it.
  static std::vector<std::uint8_t> screen_rgb() {
    TerminalFrame frame;
    frame.pixels = vga::frame_buffer();
    frame.rgb = codec::dac_colour::rgb_table(vga::dac());
    return frame_rgb(frame);
  }
  // Presents the still and returns what was written; read while it is
  // written, as a picture is larger than the pseudo-terminal's buffer.
  std::string show() {
    std::string out;
    std::atomic<bool> written{false};
    // Reads until the picture is written, however long it takes to make.
    std::thread reader([this, &out, &written] {
      pollfd p{master, POLLIN, 0};
      char buffer[8192];
      for (;;) {
        const bool done = written.load();
        if (::poll(&p, 1, 50) > 0) {
          const ssize_t n = ::read(master, buffer, sizeof buffer);
          if (n <= 0) break;
          out.append(buffer, static_cast<std::size_t>(n));
        } else if (done) {
          break;
        }
      }
    });
    fe->present();
    player().wait_pictures_written();
    written = true;
    reader.join();
    return out;
  }
  TerminalPlayerFrontEnd& player() const { return dynamic_cast<TerminalPlayerFrontEnd&>(*fe); }

  std::thread responder_;
  std::string queries_;
};

constexpr const char* kSixelXterm = "\x1b[6;16;8t\x1b[?63;1;2;4;6;9;15;16;22;28c";

TEST_F(TerminalPlayerPty, SixelPictureEqualsTheScreen) {
  for (const bool forced : {true, false}) {
    SCOPED_TRACE(forced ? "forced" : "asked");
    if (!forced) {
      set_pixels(0, 0);  // the size comes from the answer to CSI 16 t
      answer_queries(kSixelXterm);
    } else {
      set_pixels(640, 400);
    }
    TerminalPlayerOptions options;
    options.graphics = forced ? TermGraphics::kSixel : TermGraphics::kAuto;
    start(options);
    if (!forced) {
      EXPECT_NE(queries_.find("\x1b_Gi=31"), std::string::npos);  // kitty asked too
    }
    const std::string out = show();
    const host_test::RgbImage image = host_test::decode_last_sixel(out);
    ASSERT_GT(image.width, 0) << "no sixel image";
    // 64x24 cells of 8x16 (sixel bands of 6 rows: 384 is 64 of them).
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 384);
    EXPECT_LT(host_test::mean_difference(image, screen_rgb()), 10.0);
    EXPECT_NE(out.find("\x1b[1;9H\x1bP"), std::string::npos);  // at its place
    std::thread reader([this] { drain(5000); });
    fe.reset();
    reader.join();
  }
}

TEST_F(TerminalPlayerPty, KittyPictureIsTheScreenExactly) {
  struct Case {
    const char* name;
    TermGraphics graphics;
    TerminalEnvironment env;
  };
  const Case cases[] = {
      {"forced", TermGraphics::kKitty, {"xterm-256color", "", "", false}},
      {"TERM", TermGraphics::kAuto, {"xterm-kitty", "", "", false}},
      {"KITTY_WINDOW_ID", TermGraphics::kAuto, {"xterm-256color", "", "", true}},
  };
  set_pixels(800, 500);  // cells of 10x20
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPlayerOptions options;
    options.graphics = c.graphics;
    options.environment = c.env;
    start(options);
    const std::string out = show();
    const host_test::KittyImage k = host_test::decode_last_kitty(out);
    ASSERT_EQ(k.image.width, 320) << "no kitty image";
    ASSERT_EQ(k.image.height, 200);
    EXPECT_EQ(k.image.rgb, screen_rgb());
    // 800x480 px over 24 rows of 20: 640x480 is 64x24 cells.
    EXPECT_NE(k.keys.find("c=64,r=24"), std::string::npos) << k.keys;
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);  // no sixel
    std::string rest;
    std::thread reader([this, &rest] { rest = drain(5000); });
    fe.reset();
    reader.join();
    EXPECT_NE(rest.find("\x1b_Ga=d"), std::string::npos);  // its image taken away
  }
}

TEST_F(TerminalPlayerPty, ItermPictureIsAPngOverItsCells) {
  set_pixels(640, 400);
  TerminalPlayerOptions options;
  options.environment = {"xterm-256color", "iTerm.app", "", false};
  start(options);
  const std::string out = show();
  const std::size_t at = out.find("\x1b]1337;File=inline=1;");
  ASSERT_NE(at, std::string::npos);
  const std::size_t colon = out.find(':', at);
  const std::size_t bell = out.find('\a', at);
  ASSERT_LT(colon, bell);
  EXPECT_NE(out.substr(at, colon - at).find("width=64;height=24"), std::string::npos);
  const std::string file = host_test::unbase64(out.substr(colon + 1, bell - colon - 1));
  EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(TerminalPlayerPty, SilentTerminalGetsCells) {
  set_pixels(0, 0);
  answer_queries("");  // reads the queries, answers nothing
  TerminalPlayerOptions options;
  options.query_timeout_ms = 100;
  start(options);
  const std::string out = show();
  EXPECT_EQ(out.find("\x1bP"), std::string::npos);
  EXPECT_EQ(out.find("\x1b_G"), std::string::npos);
  EXPECT_NE(out.find("\u2580"), std::string::npos);
}

TEST_F(TerminalPlayerPty, RepliesDuringTheShowAreNoKeys) {
  set_pixels(640, 400);
  std::vector<std::uint8_t> scans;
  static std::vector<std::uint8_t>* g_scans = nullptr;
  g_scans = &scans;
  keyboard::set_scan_handler([](std::uint8_t code) { g_scans->push_back(code); });
  TerminalPlayerOptions options;
  options.graphics = TermGraphics::kKitty;
  start(options);
  drain();
  type("\x1b_Gi=31;OK\x1b\\\x1b[?62;4c\x1b]11;rgb:0000/0000/0000\x07");
  fe->pump(clock().now() + 100000);
  EXPECT_TRUE(scans.empty());
  type("a");
  fe->pump(clock().now() + 100000);
  EXPECT_FALSE(scans.empty());  // a key still is one
  keyboard::set_scan_handler(nullptr);
}

// A picture that changes every tick (70 a second) goes out at most 30 times a
// second, the newest each time; a picture that does not change, never again.
TEST_F(TerminalPlayerPty, PacedToTheNewestPicture) {
  winsize small{};  // small enough that a picture never fills the pty's buffer
  small.ws_row = 6;
  small.ws_col = 16;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &small), 0);
  TerminalPlayerOptions options;
  options.graphics = TermGraphics::kCells;
  start(options);
  drain();
  use_virtual_clock();
  // What was written, once the pictures handed over are.
  auto written = [this] {
    player().wait_pictures_written();
    std::string out;
    pollfd p{master, POLLIN, 0};
    char buffer[8192];
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  };
  const Micros begin = clock().now();
  int sent = 0;
  std::string latest;
  for (int tick = 1; tick <= 70; ++tick) {
    clock().sleep_until(begin + tick * 1000000LL / 70);
    std::memset(vga::frame_buffer(), tick, vga::kPixels);  // a new colour each tick
    fe->present();
    const std::string out = written();
    if (!out.empty()) {
      ++sent;
      latest = out;
    }
  }
  EXPECT_GE(sent, 29);
  EXPECT_LE(sent, 31);
  // Still: the newest goes out once its time comes (unless it already has),
  // then nothing more.
  clock().sleep_until(clock().now() + 100000);
  fe->present();
  if (const std::string out = written(); !out.empty()) latest = out;
  const codec::dac_colour::Rgb want = codec::dac_colour::to_rgb(vga::dac()[70]);
  const std::string colour =
      std::to_string(want[0]) + ";" + std::to_string(want[1]) + ";" + std::to_string(want[2]) + "m";
  EXPECT_NE(latest.find(colour), std::string::npos) << "the newest picture was not sent";
  clock().sleep_until(clock().now() + 100000);
  fe->present();
  EXPECT_TRUE(written().empty());
}

// A drawing step as slow as the test wants: the first picture is held until
// open() (or 10 s of real time, so that a show which waits for its drawing
// fails instead of hanging). It notes the first pixel of every picture drawn.
class HeldPicture final : public TerminalPicture {
 public:
  void draw(const TerminalFrame& frame, const TerminalSize&, bool, std::string& out) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (drawn_.empty()) {
      entered_ = true;
      changed_.notify_all();
      waited_out_ = !changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }
    drawn_.push_back(frame.pixels != nullptr ? frame.pixels[0] : -1);
    out += '.';
  }
  // Waits until the first picture is being drawn; false after 10 s without.
  bool wait_entered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
  }
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  std::vector<int> drawn() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }
  bool waited_out() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waited_out_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
  bool waited_out_ = false;
  std::vector<int> drawn_;
};

int g_ticks = 0;

// A show that changes its screen on every tick, as a fade does, while its
// first picture takes two seconds and more to draw: every tick comes on time,
// the pictures that came meanwhile fall away but the newest, and at the end
// the last screen is drawn whatever the pace.
TEST_F(TerminalPlayerPty, SlowDrawingDropsPicturesNeverTheClock) {
  auto held = std::make_shared<HeldPicture>();
  TerminalPlayerOptions options;
  options.picture = held;
  start(options);
  TerminalPlayerFrontEnd& terminal = player();
  set_frontend(std::move(fe));  // the machine's own waits present through it
  use_virtual_clock();
  std::memset(vga::frame_buffer(), 0, vga::kPixels);
  g_ticks = 0;
  player_machine::hook_timer(
      [] {
        ++g_ticks;
        vga::frame_buffer()[0] = static_cast<std::uint8_t>(g_ticks);
      },
      70);
  player_machine::idle();  // the first picture
  ASSERT_TRUE(held->wait_entered());
  constexpr int kTicks = 150;
  while (g_ticks < kTicks) player_machine::idle();
  EXPECT_EQ(clock().now(), player_machine::tick_time(kTicks));  // not a tick late
  EXPECT_TRUE(held->drawn().size() <= 1);                       // still at the first

  held->open();
  terminal.wait_pictures_written();
  EXPECT_FALSE(held->waited_out()) << "the show waited for its drawing";
  std::vector<int> drawn = held->drawn();
  ASSERT_EQ(drawn.size(), 2u) << ::testing::PrintToString(drawn);
  EXPECT_EQ(drawn[0], 0);
  // The newest handed over: at most a thirtieth of a second old.
  EXPECT_GE(drawn[1], kTicks - 3);
  EXPECT_LE(drawn[1], kTicks);

  player_machine::unhook_timer();
  frontend().shutdown();
  drawn = held->drawn();
  EXPECT_EQ(drawn.back(), kTicks);
}

// A picture larger than the terminal takes at once, being written when the
// terminal is given back on a signal's path: the rest of it stays out of the
// screen given back (at most the piece under way follows the give-back).
class LargePicture final : public TerminalPicture {
 public:
  void draw(const TerminalFrame&, const TerminalSize&, bool, std::string& out) override {
    out.append(kBytes, 'x');
  }
  static constexpr std::size_t kBytes = 1 << 20;
};

TEST_F(TerminalPlayerPty, GiveBackOnASignalsPathCutsThePictureShort) {
  TerminalPlayerOptions options;
  options.picture = std::make_shared<LargePicture>();
  start(options);
  drain();
  fe->present();  // the pseudo-terminal's buffer fills and the writing waits
  std::string out;
  pollfd p{master, POLLIN, 0};
  char buffer[4096];
  // The first bytes of the picture, then the give-back, as a signal's handler does it.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  const ssize_t n = ::read(master, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  out.append(buffer, static_cast<std::size_t>(n));
  std::thread handler([] { terminal_emergency_restore(); });
  out += drain();
  handler.join();
  out += drain(200);
  const std::string leave = "\x1b[?1049l";
  const std::size_t at = out.rfind(leave);
  ASSERT_NE(at, std::string::npos) << "the terminal was not given back";
  const std::size_t total = static_cast<std::size_t>(std::count(out.begin(), out.end(), 'x'));
  const std::size_t after = static_cast<std::size_t>(std::count(out.begin() + at, out.end(), 'x'));
  EXPECT_LT(total, LargePicture::kBytes);
  EXPECT_LE(after, 4096u);
}

}  // namespace
}  // namespace host
