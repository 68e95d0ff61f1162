// The player's half-block front end on a pseudo-terminal: it reads keys and
// takes and gives back the terminal as the text screen's front end does.
#include "host/frontend/halfblock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/keymap.h"
#include "host/frontend/terminal.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/vga.h"

namespace host {
namespace {

using Codes = std::vector<std::uint8_t>;
Codes g_scans;
void record_scan(std::uint8_t code) {
  g_scans.push_back(code);
}

constexpr Micros kHold = 200000;

class HalfBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::tcgetattr(slave, &original), 0);
    ::setenv("TERM", "xterm-256color", 1);
    use_virtual_clock();
    bios::reset();
    keyboard::reset();
    mouse::reset_all();
    g_scans.clear();
    keyboard::set_scan_handler(record_scan);  // as the player's own keyboard handler
    HalfBlockOptions options;
    options.in_fd = slave;
    options.out_fd = slave;
    options.hold = kHold;
    options.sound = false;
    std::string error;
    fe = make_halfblock_frontend(options, error);
    ASSERT_NE(fe, nullptr) << error;
  }
  void TearDown() override {
    fe.reset();
    ::close(master);
    ::close(slave);
    keyboard::reset();
    mouse::reset_all();
    bios::reset();
    set_disk_change_handler(nullptr);
  }
  // Everything written to the terminal so far (waits for the pty, never sleeps).
  std::string drain() {
    std::string out;
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, out.empty() ? 2000 : 100) > 0) {
      char buffer[8192];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
  }
  // Lets every held key go.
  void release_all() {
    fe->pump(clock().now() + 10 * kHold);
    g_scans.clear();
  }

  int master = -1;
  int slave = -1;
  termios original{};
  std::unique_ptr<FrontEnd> fe;
};

TEST_F(HalfBlockTest, KeysAreReadByTheTerminalParser) {
  struct Case {
    const char* bytes;
    keyboard::KeyWord key;
  };
  const Case cases[] = {
      {"a", keys::for_char('a')},
      {"\r", keys::kEnter},
      {"\x1b[A", keys::kUp},
      {"\x1bOP", keys::function_key(1)},
      {"\x1b[6~", keys::kPgDn},
      {"\x1bx", keys::alt('x')},  // Alt held, then X
      {"\x1b[1;5D", keys::with_modifier(keys::kLeft, keys::kCtrl)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + (c.bytes[0] == '\x1b' ? 1 : 0));
    ASSERT_FALSE(keys::make_codes(c.key).empty());
    type(c.bytes);
    fe->pump(clock().now() + 1000);
    EXPECT_EQ(g_scans, keys::make_codes(c.key));
    release_all();
  }
}

TEST_F(HalfBlockTest, LoneEscCountsAfterTheEscapeDelay) {
  const Micros before = clock().now();
  type("\x1b");
  fe->pump(before + 1000000);
  EXPECT_EQ(g_scans, Codes{0x01});
  EXPECT_EQ(clock().now(), before + 25000);  // the escape delay, not the deadline
}

TEST_F(HalfBlockTest, KeyRepeatKeepsTheKeyDown) {
  type("a");
  fe->pump(clock().now() + 1000);
  EXPECT_EQ(g_scans, Codes{0x1E});
  fe->pump(clock().now() + kHold / 2);
  type("a");  // the terminal's repeat
  fe->pump(clock().now() + 1000);
  const Micros repeated = clock().now();
  fe->pump(repeated + kHold - 1000);
  EXPECT_EQ(g_scans, (Codes{0x1E, 0x1E}));  // no break between the two
  fe->pump(repeated + 2 * kHold);
  EXPECT_EQ(g_scans, (Codes{0x1E, 0x1E, 0x9E}));
}

TEST_F(HalfBlockTest, F12AsksForTheNextDisk) {
  int changes = 0;
  set_disk_change_handler([&] { ++changes; });
  type("\x1b[24~");
  fe->pump(clock().now() + 1000);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(g_scans.empty());
}

TEST_F(HalfBlockTest, DrawsOnItsTerminalAndGivesItBack) {
  const std::string taken = drain();
  EXPECT_NE(taken.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
  EXPECT_NE(taken.find("\x1b[?25l"), std::string::npos);    // the cursor hidden
  winsize small{};  // a picture that fits the pty's buffer in one go
  small.ws_row = 6;
  small.ws_col = 16;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &small), 0);
  bios::set_video_mode(0x13);
  vga::frame_buffer()[0] = 1;
  fe->present();
  EXPECT_NE(drain().find("\u2580"), std::string::npos);
  termios during{};
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);  // Ctrl+C interrupts, as in the installer
  fe->shutdown();
  fe->shutdown();  // twice is harmless
  const std::string tail = drain();
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  EXPECT_EQ(after.c_iflag, original.c_iflag);
  EXPECT_EQ(after.c_oflag, original.c_oflag);
}

// Both programs run the terminal in the same modes.
TEST_F(HalfBlockTest, ModesAreThoseOfTheTextScreen) {
  termios half{};
  ASSERT_EQ(::tcgetattr(slave, &half), 0);
  fe->shutdown();
  drain();
  TerminalOptions options;
  options.in_fd = slave;
  options.out_fd = slave;
  std::string error;
  std::unique_ptr<FrontEnd> text = make_terminal_frontend(options, error);
  ASSERT_NE(text, nullptr) << error;
  termios curses{};
  ASSERT_EQ(::tcgetattr(slave, &curses), 0);
  text->shutdown();
  drain();
  EXPECT_EQ(half.c_iflag, curses.c_iflag);
  EXPECT_EQ(half.c_oflag, curses.c_oflag);
  EXPECT_EQ(half.c_lflag, curses.c_lflag);
  EXPECT_EQ(half.c_cc[VMIN], curses.c_cc[VMIN]);
  EXPECT_EQ(half.c_cc[VTIME], curses.c_cc[VTIME]);
}

}  // namespace
}  // namespace host
