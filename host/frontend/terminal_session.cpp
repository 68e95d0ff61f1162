#include "host/frontend/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/ending_signals.h"
#include "host/frontend.h"
#include "host/frontend/keymap.h"

namespace host {
namespace {

// --- What a signal needs to give the terminal back --------------------------
// Filled before the terminal is changed; read with async-signal-safe calls only.
struct Emergency {
  std::atomic<bool> active{false};
  int in_fd = -1;
  int tty_fd = -1;
  termios saved{};
  std::array<char, 512> leave{};
  std::size_t leave_length = 0;
  // Ctrl+Z: `leave` and the saved modes while stopped, then these again.
  termios program{};
  std::array<char, 128> take_again{};
  std::size_t take_again_length = 0;
  int real_stdout = -1;  // the terminal as fd 1 was before we held it back
  int held_stdout = -1;  // the file standard output goes to meanwhile
};
Emergency g_emergency;
std::atomic<std::uint64_t> g_give_backs{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "counted in signal handlers");

template <std::size_t N>
std::size_t keep(std::string_view bytes, std::array<char, N>& into) {
  const std::size_t length = std::min(bytes.size(), into.size());
  std::memcpy(into.data(), bytes.data(), length);
  return length;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Puts fd 1 back on the terminal and writes out what was held.
void release_stdout() {
  if (g_emergency.real_stdout < 0) return;
  ::dup2(g_emergency.real_stdout, STDOUT_FILENO);
  if (g_emergency.held_stdout >= 0) {
    ::lseek(g_emergency.held_stdout, 0, SEEK_SET);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(g_emergency.held_stdout, buffer, sizeof buffer);
      if (n <= 0) break;
      write_all(STDOUT_FILENO, buffer, static_cast<std::size_t>(n));
    }
    ::close(g_emergency.held_stdout);
    g_emergency.held_stdout = -1;
  }
  ::close(g_emergency.real_stdout);
  g_emergency.real_stdout = -1;
}

// --- Signals that end the process -------------------------------------------
// The terminal is given back first; the signal then takes its course
// (host/ending_signals.h).
int g_signal_action = -1;

ending_signals::Next on_ending_signal(int) {
  terminal_emergency_restore();
  return ending_signals::Next::kGoOn;
}

void hook_ending_signals() {
  if (g_signal_action < 0) g_signal_action = ending_signals::add(on_ending_signal);
}

void unhook_ending_signals() {
  ending_signals::remove(g_signal_action);
  g_signal_action = -1;
}

void at_exit() {
  terminal_emergency_restore();
}

// --- Resize and Ctrl+Z ------------------------------------------------------
// SIGWINCH arrives here; a byte on the pipe wakes a poll.
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
int g_wake_pipe[2] = {-1, -1};
struct sigaction g_old_winch {};
struct sigaction g_old_tstp {};

void wake() {
  if (g_wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &b, 1);
  }
}

void on_winch(int) {
  const int saved_errno = errno;
  g_resized = true;
  wake();
  errno = saved_errno;
}

// Sets the terminal's modes even from a background process group (a shell
// between us and the user's may already have taken the terminal back), where
// the change would otherwise stop us with SIGTTOU.
void set_modes(const termios& modes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old {};
  ::sigaction(SIGTTOU, &ignore, &old);
  ::tcsetattr(g_emergency.tty_fd, TCSADRAIN, &modes);
  ::sigaction(SIGTTOU, &old, nullptr);
}

// Ctrl+Z (SIGTSTP): the terminal is given back as at exit before the process
// stops, and taken again when it continues; the main flow then draws the
// whole screen anew.
void on_tstp(int sig) {
  const int saved_errno = errno;
  const bool ours = g_emergency.active;
  if (ours) {
    g_give_backs.fetch_add(1);
    write_all(g_emergency.tty_fd, g_emergency.leave.data(), g_emergency.leave_length);
    set_modes(g_emergency.saved);
  }
  // Stop as the default action does; this goes on after SIGCONT.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  ::sigaction(sig, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  ::sigaction(sig, &mine, nullptr);
  if (ours && g_emergency.active) {
    set_modes(g_emergency.program);
    write_all(g_emergency.tty_fd, g_emergency.take_again.data(), g_emergency.take_again_length);
    g_continued = true;
    wake();
  }
  errno = saved_errno;
}

}  // namespace

namespace terminal_session {

Terminal find(int in_fd, int out_fd, std::string& error) {
  Terminal t;
  if (in_fd >= 0 && out_fd >= 0) {
    t.tty_fd = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
    t.in_fd = in_fd;
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    t.tty_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    t.in_fd = STDIN_FILENO;
    t.is_stdout = true;
  } else {
    t.tty_fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    t.in_fd = t.tty_fd;
  }
  if (t.tty_fd < 0) {
    error =
        "no terminal to draw on (standard input and output are not one, and /dev/tty cannot be "
        "opened)";
    t.in_fd = -1;
  }
  return t;
}

bool begin(int in_fd, int tty_fd, std::string& error) {
  if (::tcgetattr(in_fd, &g_emergency.saved) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return false;
  }
  g_emergency.in_fd = in_fd;
  g_emergency.tty_fd = tty_fd;
  // Ours first, so that a curses library keeps its own handlers out.
  hook_ending_signals();
  static const bool exit_hooked = std::atexit(at_exit) == 0;
  (void)exit_hooked;
  return true;
}

const termios& saved_modes() {
  return g_emergency.saved;
}

void set_program_modes() {
  // What the text screen's curses set-up leaves (cbreak, noecho, nonl), with
  // the flow-control keys freed as that front end does.
  termios modes = g_emergency.saved;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_lflag |= NOFLSH;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON | IXOFF);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(g_emergency.in_fd, TCSANOW, &modes);
}

void arm(std::string_view leave) {
  g_emergency.leave_length = keep(leave, g_emergency.leave);
  g_emergency.active = true;
}

void taken(std::string_view take_again) {
  ::tcgetattr(g_emergency.tty_fd, &g_emergency.program);
  g_emergency.take_again_length = keep(take_again, g_emergency.take_again);
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, &g_old_winch);
  }
  struct sigaction sa {};
  sa.sa_handler = on_tstp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, &g_old_tstp);
}

void hold_stdout() {
  std::fflush(stdout);
  FILE* held = std::tmpfile();
  if (held == nullptr) return;
  g_emergency.held_stdout = ::fcntl(::fileno(held), F_DUPFD_CLOEXEC, 3);
  std::fclose(held);
  g_emergency.real_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_emergency.held_stdout >= 0 && g_emergency.real_stdout >= 0) {
    ::dup2(g_emergency.held_stdout, STDOUT_FILENO);
  }
}

void end() {
  ::tcsetattr(g_emergency.in_fd, TCSANOW, &g_emergency.saved);
  g_emergency.active = false;
  std::fflush(stdout);
  release_stdout();
  if (g_wake_pipe[0] >= 0) ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  ::sigaction(SIGTSTP, &g_old_tstp, nullptr);
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  g_resized = false;
  g_continued = false;
  unhook_ending_signals();
}

bool active() {
  return g_emergency.active;
}
bool resize_pending() {
  return g_resized.load();
}
bool resized() {
  return g_resized.exchange(false);
}
bool continued() {
  return g_continued.exchange(false);
}
int wake_fd() {
  return g_wake_pipe[0];
}
std::uint64_t give_backs() {
  return g_give_backs.load();
}

}  // namespace terminal_session

void terminal_emergency_restore() {
  if (!g_emergency.active.exchange(false)) return;
  g_give_backs.fetch_add(1);
  write_all(g_emergency.tty_fd, g_emergency.leave.data(), g_emergency.leave_length);
  ::tcsetattr(g_emergency.tty_fd, TCSANOW, &g_emergency.saved);
  release_stdout();
}

// --- Keys ---------------------------------------------------------------------

void TerminalKeyReader::type(keyboard::KeyWord key) {
  if (key == keys::kF12 && request_disk_change()) {
    note_input();
    return;
  }
  typer_.type(key);
}

// Waits up to `timeout_ms` (-1: no limit) for input and feeds what comes to the
// parser. Returns 1 when bytes came, 0 on a timeout, -1 on a wake-up (resize).
int TerminalKeyReader::read_input(int timeout_ms) {
  const int wake = terminal_session::wake_fd();
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake, POLLIN, 0}};
  const int nfds = wake >= 0 ? 2 : 1;
  if (input_closed_) fds[0].fd = -1;
  const int n = ::poll(fds, static_cast<nfds_t>(nfds), timeout_ms);
  if (n < 0) return -1;  // a signal
  if (n == 0) return 0;
  if (nfds == 2 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(wake, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[4096];
    const ssize_t got = ::read(in_fd_, buffer, sizeof buffer);
    if (got > 0) {
      input_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      last_byte_time_ = clock().now();
      return 1;
    }
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) input_closed_ = true;
  }
  return -1;
}

void TerminalKeyReader::pump(Micros deadline,
                             const std::function<void(const TerminalEvent&)>& deliver,
                             const std::function<bool()>& redraw) {
  Clock& c = clock();
  const Micros escape_delay = static_cast<Micros>(escape_delay_ms_) * 1000;
  for (;;) {
    typer_.release_due();
    std::vector<TerminalEvent> events;
    input_.take(false, events);
    if (input_.holding() && c.now() >= last_byte_time_ + escape_delay) {
      input_.take(true, events);  // a lone Esc (or a cut sequence) after the delay
    }
    for (const TerminalEvent& e : events) {
      if (e.kind == TerminalEvent::Kind::kReply) {
        replies_.push_back(e);
      } else {
        deliver(e);
      }
    }
    if (!events.empty()) return;

    const Micros now = c.now();
    if (redraw()) continue;
    Micros until = deadline;
    if (input_.holding()) until = std::min(until, last_byte_time_ + escape_delay);
    if (typer_.holding()) until = std::min(until, typer_.next_release());
    int timeout_ms = 0;
    if (until > now && !c.is_virtual()) {
      timeout_ms = static_cast<int>(std::min<Micros>((until - now + 999) / 1000, 1000));
    }
    const int got = read_input(timeout_ms);
    if (got == 1) continue;
    if (c.is_virtual()) c.sleep_until(until);
    if (c.now() >= deadline && !input_.holding() && !typer_.holding()) return;
    if (got == 0 && c.now() >= deadline) return;
    if (input_closed_ && !input_.holding()) {
      c.sleep_until(deadline);  // nothing more will come from a closed terminal
      return;
    }
  }
}

}  // namespace host
