// The terminal front end on a pseudo-terminal: what it writes, what it reads,
// and that it gives the terminal back.
#include "host/frontend/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "tests/host/pty_test_base.h"

namespace host {
namespace {

class TerminalTest : public PtyTest {
 protected:
  void SetUp() override {
    open_pty();
    reset_machine();
    TerminalOptions options;
    options.in_fd = slave;
    options.out_fd = slave;
    std::string error;
    fe = make_terminal_frontend(options, error);
    ASSERT_NE(fe, nullptr) << error;
  }
  static void fill_screen() {
    std::uint8_t* mem = bios::segment_memory(bios::kColorTextSegment);
    for (int i = 0; i < 80 * 25; ++i) {
      mem[i * 2] = static_cast<std::uint8_t>(i % 7 == 0 ? 0xB1 : 'A' + i % 26);
      mem[i * 2 + 1] = static_cast<std::uint8_t>(0x17 + (i / 80) % 3);
    }
  }
};

TEST_F(TerminalTest, OneChangedLineCostsFarLessThanAFullRedraw) {
  fill_screen();
  fe->present();
  const std::string full = drain();
  EXPECT_NE(full.find("\u2592"), std::string::npos);  // code page 437 B1h as Unicode

  fe->present();  // nothing changed
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0) << "an unchanged screen wrote something";

  std::uint8_t* mem = bios::segment_memory(bios::kColorTextSegment);
  for (int x = 0; x < 80; ++x) mem[(10 * 80 + x) * 2] = static_cast<std::uint8_t>('0' + x % 10);
  fe->present();
  const std::string line = drain();
  EXPECT_NE(line.find("0123456789"), std::string::npos);
  EXPECT_GE(line.size(), 80u);
  EXPECT_LT(line.size() * 10, full.size());
  std::printf("terminal bytes: full redraw %zu, one changed line %zu\n", full.size(), line.size());
  RecordProperty("full_redraw_bytes", static_cast<int>(full.size()));
  RecordProperty("one_line_bytes", static_cast<int>(line.size()));
}

TEST_F(TerminalTest, ResizeRedrawsEverythingInTheNewPlace) {
  fill_screen();
  fe->present();
  const std::string first = drain();
  winsize ws{};
  ws.ws_row = 20;
  ws.ws_col = 70;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  ::raise(SIGWINCH);
  fe->present();
  const std::string small = drain();
  EXPECT_NE(small.find("Terminal too small: 70x20, the screen needs 80x25"), std::string::npos);
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  ::raise(SIGWINCH);
  fe->present();
  const std::string again = drain();
  EXPECT_GT(again.size() * 2, first.size());  // the whole screen once more
}

TEST_F(TerminalTest, KeysMouseAndEscapeDelay) {
  fe->present();
  drain();
  type("\x1b[A\x1b[<0;21;8M");
  fe->pump(clock().now() + 1000);
  EXPECT_EQ(keyboard::read_key(), 0x4800);
  int x = 0;
  int y = 0;
  EXPECT_EQ(mouse::status(x, y), 1);
  EXPECT_EQ(x, (20 - 10) * 8);  // the 80 columns start at terminal column 10
  EXPECT_EQ(y, (7 - 2) * 8);    // the 25 rows at terminal row 2

  const Micros before = clock().now();
  type("\x1b");
  fe->pump(before + 1000000);
  ASSERT_TRUE(keyboard::key_waiting());
  EXPECT_EQ(keyboard::read_key(), 0x011B);
  EXPECT_EQ(clock().now(), before + 25000);  // the escape delay, not the deadline

  int changes = 0;
  set_disk_change_handler([&] { ++changes; });
  type("\x1b[24~");
  fe->pump(clock().now() + 1000);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(keyboard::key_waiting());
}

TEST_F(TerminalTest, ShutdownGivesTheTerminalBack) {
  fill_screen();
  fe->present();
  drain();
  termios during{};
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u);
  fe->shutdown();
  fe->shutdown();  // twice is harmless
  const std::string tail = drain();
  EXPECT_NE(tail.find("\x1b[?1006l"), std::string::npos);  // mouse reports off
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);  // the normal screen back
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  expect_same_modes(after, original);
}

TEST_F(TerminalTest, EmergencyRestoreUsesOnlyThePreparedBytes) {
  fe->present();
  drain();
  terminal_emergency_restore();
  const std::string tail = drain();
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  terminal_emergency_restore();  // a second call does nothing
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0);
}

}  // namespace
}  // namespace host
