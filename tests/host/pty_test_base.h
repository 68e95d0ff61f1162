// A pseudo-terminal for the tests of the terminal front ends: opened at a
// size, read out and typed into without ever sleeping; the machine state the
// front ends touch is reset at the end.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/bios.h"
#include "host/frontend.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "tests/host/headless_machine.h"

namespace host {

class PtyTest : public ::testing::Test {
 protected:
  // Opens a rows x columns terminal of an xterm kind, its modes in `original`.
  void open_pty(int rows = 30, int columns = 100) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::tcgetattr(slave, &original), 0);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
  }
  // The front end first, then the terminal, then the machine's state.
  void TearDown() override {
    fe.reset();
    close_pty();
    reset_machine();
  }
  // The machine after power-on; the test's own front end replaces the
  // headless one.
  static void reset_machine() { host_test::power_on_headless(); }
  void close_pty() {
    for (int* fd : {&master, &slave}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  // Everything written to the terminal so far: waits up to `first_wait_ms`
  // for the first bytes, then takes what follows without a pause.
  std::string drain(int first_wait_ms = 2000) const {
    std::string out;
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, out.empty() ? first_wait_ms : 100) > 0) {
      char buffer[8192];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Types bytes and waits until the program's side can read them.
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
  }

  std::unique_ptr<FrontEnd> fe;  // the front end under test, on `slave`
  // The modes a terminal's user sees: input, output and local flags, and how reads return.
  static void expect_same_modes(const termios& got, const termios& want) {
    EXPECT_EQ(got.c_iflag, want.c_iflag);
    EXPECT_EQ(got.c_oflag, want.c_oflag);
    EXPECT_EQ(got.c_lflag, want.c_lflag);
    EXPECT_EQ(got.c_cc[VMIN], want.c_cc[VMIN]);
    EXPECT_EQ(got.c_cc[VTIME], want.c_cc[VTIME]);
  }

  int master = -1;
  int slave = -1;
  termios original{};
};

}  // namespace host
