// The terminal front end on a pseudo-terminal: what it writes, what it reads,
// and that it gives the terminal back.
#include "host/frontend/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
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

namespace host {
namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::tcgetattr(slave, &original), 0);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    use_virtual_clock();
    bios::reset();
    keyboard::reset();
    mouse::reset_all();
    TerminalOptions options;
    options.in_fd = slave;
    options.out_fd = slave;
    std::string error;
    fe = make_terminal_frontend(options, error);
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
  // Everything the front end has written so far (waits for the pty, never sleeps).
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
  // Types bytes and waits until the front end's side can read them.
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
  }
  static void fill_screen() {
    std::uint8_t* mem = bios::segment_memory(bios::kColorTextSegment);
    for (int i = 0; i < 80 * 25; ++i) {
      mem[i * 2] = static_cast<std::uint8_t>(i % 7 == 0 ? 0xB1 : 'A' + i % 26);
      mem[i * 2 + 1] = static_cast<std::uint8_t>(0x17 + (i / 80) % 3);
    }
  }

  int master = -1;
  int slave = -1;
  termios original{};
  std::unique_ptr<FrontEnd> fe;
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
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  EXPECT_EQ(after.c_iflag, original.c_iflag);
  EXPECT_EQ(after.c_oflag, original.c_oflag);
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
