// Giving the terminal back when a signal ends the program: a child on a
// pseudo-terminal (its controlling terminal) takes it with either terminal
// front end and is ended by a signal; the modes are those from before, the
// normal screen is back, and the handler that was there before still ran.
#include "host/frontend/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/clock.h"
#include "host/frontend/halfblock.h"
#include "host/frontend/terminal.h"
#include "tests/host/pty_test_base.h"

namespace host {
namespace {

enum class Screen { kText, kHalfBlock };

int g_report_fd = -1;

// The handler in force before the front end's: says which signal came, then
// lets it end the process.
void earlier_handler(int sig) {
  const char b = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_report_fd, &b, 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

class TerminalSessionTest : public PtyTest {
 protected:
  void SetUp() override {
    open_pty();
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(alive, O_CLOEXEC), 0);
  }
  void TearDown() override {
    close_pty();
    for (int* fd : {&report[0], &report[1], &alive[0], &alive[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    output.clear();
    child = -1;
  }

  // Starts a child that takes the terminal with `screen`, with
  // `earlier_handler` (or `ignored`: SIG_IGN) on `earlier` beforehand. Returns
  // when the terminal is taken.
  void start_child(Screen screen, int earlier, bool ignored = false) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_child(screen, earlier, ignored);
    ::close(report[1]);
    report[1] = -1;
    ::close(alive[1]);
    alive[1] = -1;
    pollfd p{report[0], POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) ::kill(child, SIGKILL);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'R');
    output += drain(100);
  }

  [[noreturn]] void run_child(Screen screen, int earlier, bool ignored) {
    ::close(master);
    ::close(report[0]);
    ::close(alive[0]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    g_report_fd = report[1];
    ::signal(earlier, ignored ? SIG_IGN : earlier_handler);
    use_real_clock();
    std::string error;
    if (screen == Screen::kText) {
      TerminalOptions options;
      options.in_fd = slave;
      options.out_fd = slave;
      options.mouse = false;
      fe = make_terminal_frontend(options, error);
    } else {
      HalfBlockOptions options;
      options.in_fd = slave;
      options.out_fd = slave;
      options.sound = false;
      fe = make_halfblock_frontend(options, error);
    }
    if (fe == nullptr) ::_exit(90);
    const char ready = 'R';
    if (::write(report[1], &ready, 1) != 1) ::_exit(91);
    for (;;) ::pause();
  }

  // Waits (at most five seconds) for the child to end; its wait status.
  int wait_child() {
    pollfd p{alive[0], POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    output += drain(100);
    return status;
  }
  // Whether the child is still running after what it was sent was handled.
  bool child_running() {
    pollfd p{alive[0], POLLIN, 0};
    return ::poll(&p, 1, 200) == 0;
  }

  void expect_given_back() {
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    expect_same_modes(after, original);
    const std::size_t entered = output.find("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos) << "the alternate screen was never taken";
    EXPECT_NE(output.find("\x1b[?1049l", entered), std::string::npos) << "no normal screen back";
  }

  int report[2] = {-1, -1};  // child to parent: 'R' when ready, then signal numbers
  int alive[2] = {-1, -1};   // the child's end closes when it ends
  pid_t child = -1;
  std::string output;
};

struct Case {
  Screen screen;
  int sig;
  bool typed;  // Ctrl+C typed on the terminal instead of kill()
};

TEST_F(TerminalSessionTest, EndingSignalsGiveTheTerminalBackAndRunTheEarlierHandler) {
  const Case cases[] = {
      {Screen::kHalfBlock, SIGTERM, false}, {Screen::kHalfBlock, SIGHUP, false},
      {Screen::kHalfBlock, SIGINT, false},  {Screen::kHalfBlock, SIGINT, true},
      {Screen::kText, SIGTERM, false},      {Screen::kText, SIGHUP, false},
      {Screen::kText, SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen == Screen::kText ? "text " : "half-block ") +
                 strsignal(c.sig) + (c.typed ? " typed" : ""));
    TearDown();
    SetUp();
    start_child(c.screen, c.sig);
    termios during{};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    if (c.typed) {
      ASSERT_EQ(::write(master, "\x03", 1), 1);
    } else {
      ::kill(child, c.sig);
    }
    const int status = wait_child();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    char said = 0;
    EXPECT_EQ(::read(report[0], &said, 1), 1);
    EXPECT_EQ(said, static_cast<char>(c.sig)) << "the earlier handler did not run";
    expect_given_back();
  }
}

TEST_F(TerminalSessionTest, IgnoredHangupStaysIgnored) {
  start_child(Screen::kHalfBlock, SIGHUP, /*ignored=*/true);
  ::kill(child, SIGHUP);
  EXPECT_TRUE(child_running());
  termios during{};
  ASSERT_EQ(::tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u);  // still the program's
  ::kill(child, SIGTERM);
  const int status = wait_child();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  expect_given_back();
}

}  // namespace
}  // namespace host
