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
#include "tests/host/pty_test_base.h"

namespace host {
namespace {

using Codes = std::vector<std::uint8_t>;
Codes g_scans;
void record_scan(std::uint8_t code) {
  g_scans.push_back(code);
}

constexpr Micros kHold = 200000;

class HalfBlockTest : public PtyTest {
 protected:
  void SetUp() override {
    open_pty();
    reset_machine();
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
  // Lets every held key go.
  void release_all() {
    fe->pump(clock().now() + 10 * kHold);
    g_scans.clear();
  }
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
  expect_same_modes(after, original);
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
  expect_same_modes(half, curses);
}

}  // namespace
}  // namespace host
