#include "host/frontend/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend/ansi_surface.h"
#include "host/frontend/cell_writer.h"
#include "host/frontend/keymap.h"
#include "host/frontend/terminal_input.h"
#include "host/frontend/text_screen.h"
#include "host/keyboard.h"
#include "host/mouse.h"

// Last, and without its function-like macros (clear(), move() ...).
#define NCURSES_NOMACROS 1
#include <ncurses.h>

namespace host {
namespace {

constexpr Micros kKeyHold = 150 * 1000;  // make-to-break time for a raw-scan program
constexpr char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";

// --- What a fatal signal needs to give the terminal back --------------------
// Filled before the terminal is changed; read by terminal_emergency_restore()
// with async-signal-safe calls only.
struct Emergency {
  std::atomic<bool> active{false};
  int tty_fd = -1;
  termios saved{};
  std::array<char, 512> reset{};
  std::size_t reset_length = 0;
  // Ctrl+Z: `reset` and the saved modes while stopped, then these again.
  termios program{};
  std::array<char, 128> resume{};
  std::size_t resume_length = 0;
  int real_stdout = -1;  // the terminal as fd 1 was before we held it back
  int held_stdout = -1;  // the file standard output goes to meanwhile
};
Emergency g_emergency;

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

// SIGWINCH arrives here; a byte on the pipe wakes a poll.
std::atomic<bool> g_resized{false};
int g_wake_pipe[2] = {-1, -1};

void on_winch(int) {
  const int saved_errno = errno;
  g_resized = true;
  if (g_wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &b, 1);
  }
  errno = saved_errno;
}

// Ctrl+Z (SIGTSTP): the terminal is given back as at exit (mouse reports
// off, normal screen, the user's modes) before the process stops, and taken
// again when it continues; the main flow then draws the whole screen anew.
std::atomic<bool> g_continued{false};
struct sigaction g_old_tstp {};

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

void on_tstp(int sig) {
  const int saved_errno = errno;
  const bool ours = g_emergency.active;
  if (ours) {
    write_all(g_emergency.tty_fd, g_emergency.reset.data(), g_emergency.reset_length);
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
    write_all(g_emergency.tty_fd, g_emergency.resume.data(), g_emergency.resume_length);
    g_continued = true;
    if (g_wake_pipe[1] >= 0) {
      const char b = 1;
      [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &b, 1);
    }
  }
  errno = saved_errno;
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A capability string of the terminal description, or `fallback`.
std::string capability(const char* name, const char* fallback) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return fallback;
  return s;
}

AnsiSurface::Palette palette_of_terminal() {
  const int colours = tigetnum("colors");
  if (colours >= 256) return AnsiSurface::Palette::k256;
  if (colours >= 16) return AnsiSurface::Palette::k16;
  if (colours >= 8) return AnsiSurface::Palette::k8;
  return AnsiSurface::Palette::kNone;
}

bool supports_cursor_styles() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  static constexpr const char* kKnown[] = {"xterm",     "screen", "tmux",    "rxvt",
                                           "alacritty", "foot",   "kitty",   "st-",
                                           "vte",       "gnome",  "konsole", "wezterm"};
  for (const char* k : kKnown) {
    if (std::strncmp(term, k, std::strlen(k)) == 0) return true;
  }
  return false;
}

class TerminalFrontEnd final : public FrontEnd {
 public:
  TerminalFrontEnd() = default;
  ~TerminalFrontEnd() override { shutdown(); }

  bool open(const TerminalOptions& options, std::string& error);
  void present() override;
  void pump(Micros deadline) override;
  void shutdown() override;

 private:
  void abandon();  // undoes a half-done open()
  void deliver(const TerminalEvent& event);
  void check_resize();
  int read_input(int timeout_ms);

  TerminalOptions options_;
  int tty_fd_ = -1;  // output (and input when in_fd_ is the same)
  int in_fd_ = -1;
  bool hold_stdout_ = false;  // fd 1 is the terminal we draw on
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::unique_ptr<AnsiSurface> surface_;
  std::unique_ptr<CellWriter> writer_;
  TerminalInput input_;
  Micros last_byte_time_ = 0;
  int buttons_ = 0;
  bool input_closed_ = false;
  bool open_ = false;
  keys::KeyTyper typer_{kKeyHold};
  struct sigaction old_winch_ {};
};

bool TerminalFrontEnd::open(const TerminalOptions& options, std::string& error) {
  options_ = options;
  if (std::getenv("TERM") == nullptr || *std::getenv("TERM") == '\0') {
    error = "TERM is not set";
    return false;
  }
  if (options.in_fd >= 0 && options.out_fd >= 0) {
    tty_fd_ = ::fcntl(options.out_fd, F_DUPFD_CLOEXEC, 3);
    in_fd_ = options.in_fd;
  } else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    tty_fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    in_fd_ = STDIN_FILENO;
    hold_stdout_ = true;
  } else {
    tty_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    in_fd_ = tty_fd_;
  }
  if (tty_fd_ < 0) {
    error =
        "no terminal to draw on (standard input and output are not one, and /dev/tty cannot be "
        "opened)";
    return false;
  }
  if (::tcgetattr(in_fd_, &g_emergency.saved) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    abandon();
    return false;
  }

  std::setlocale(LC_CTYPE, "");
  const bool ascii = options.ascii || !utf8_locale();
  out_ = ::fdopen(::fcntl(tty_fd_, F_DUPFD_CLOEXEC, 3), "w");
  in_ = ::fdopen(::fcntl(in_fd_, F_DUPFD_CLOEXEC, 3), "r");
  if (out_ == nullptr || in_ == nullptr) {
    error = "cannot open the terminal streams";
    abandon();
    return false;
  }
  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) {
    error = std::string("the terminal type \"") + std::getenv("TERM") + "\" is unknown";
    abandon();
    return false;
  }
  set_term(screen_);
  g_emergency.tty_fd = tty_fd_;

  // The reset sequence for fatal ends: mouse off, cursor style, attributes,
  // cursor shown, alternate screen left.
  std::string reset = options.mouse ? kMouseOff : "";
  if (supports_cursor_styles()) reset += "\033[0 q";
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) reset += s;
  }
  reset += "\r\n";
  g_emergency.reset_length = std::min(reset.size(), g_emergency.reset.size());
  std::memcpy(g_emergency.reset.data(), reset.data(), g_emergency.reset_length);
  g_emergency.active = true;

  set_escdelay(options.escape_delay_ms);
  cbreak();  // Ctrl+C still interrupts: the signal handlers give the terminal back
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the bytes are ours to parse
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  termios modes{};
  if (::tcgetattr(in_fd_, &modes) == 0) {
    modes.c_iflag &=
        static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR));  // Ctrl+S, Ctrl+Q are keys
    ::tcsetattr(in_fd_, TCSANOW, &modes);
    def_prog_mode();
  }
  ::tcgetattr(tty_fd_, &g_emergency.program);
  std::string resume;
  if (const char* s = tigetstr("smcup"); s != nullptr && s != reinterpret_cast<const char*>(-1))
    resume += s;
  if (options.mouse) resume += kMouseOn;
  g_emergency.resume_length = std::min(resume.size(), g_emergency.resume.size());
  std::memcpy(g_emergency.resume.data(), resume.data(), g_emergency.resume_length);

  // Hold standard output back while the screen is drawn.
  if (hold_stdout_) {
    std::fflush(stdout);
    FILE* held = std::tmpfile();
    if (held != nullptr) {
      g_emergency.held_stdout = ::fcntl(::fileno(held), F_DUPFD_CLOEXEC, 3);
      std::fclose(held);
      g_emergency.real_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      if (g_emergency.held_stdout >= 0 && g_emergency.real_stdout >= 0) {
        ::dup2(g_emergency.held_stdout, STDOUT_FILENO);
      }
    }
  }

  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &old_winch_);
  }
  {
    struct sigaction sa {};
    sa.sa_handler = on_tstp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, &g_old_tstp);
  }

  if (options.mouse) {
    std::fputs(kMouseOn, out_);
    std::fflush(out_);
  }
  AnsiSurface::Capabilities caps;
  caps.palette = palette_of_terminal();
  caps.ascii = ascii;
  caps.cursor_styles = supports_cursor_styles();
  caps.clear = capability("clear", "\033[H\033[2J");
  caps.hide_cursor = capability("civis", "");
  caps.show_cursor = capability("cnorm", "");
  surface_ = std::make_unique<AnsiSurface>(out_, tty_fd_, std::move(caps));
  writer_ = std::make_unique<CellWriter>(*surface_);
  open_ = true;
  return true;
}

void TerminalFrontEnd::abandon() {
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  out_ = in_ = nullptr;
  if (tty_fd_ >= 0) ::close(tty_fd_);
  tty_fd_ = -1;
}

void TerminalFrontEnd::shutdown() {
  if (!open_) return;
  open_ = false;
  if (options_.mouse) std::fputs(kMouseOff, out_);
  surface_->give_back();
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  ::tcsetattr(in_fd_, TCSANOW, &g_emergency.saved);
  g_emergency.active = false;
  std::fflush(stdout);
  release_stdout();
  sigaction(SIGWINCH, &old_winch_, nullptr);
  sigaction(SIGTSTP, &g_old_tstp, nullptr);
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  abandon();
}

void TerminalFrontEnd::check_resize() {
  if (g_continued.exchange(false)) {
    // Back from a stop: whatever the terminal showed meanwhile is gone.
    surface_->forget();
    writer_->invalidate();
  }
  if (!g_resized.exchange(false)) return;
  winsize ws{};
  if (::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  writer_->invalidate();
}

void TerminalFrontEnd::present() {
  if (!open_) return;
  check_resize();
  CellWriter::Frame frame;
  frame.page = text_screen::current();
  frame.monochrome = bios::video_mode() == 7;
  frame.cursor = text_screen::cursor();
  if (!text_screen::mouse_cell(frame.mouse_x, frame.mouse_y)) frame.mouse_x = frame.mouse_y = -1;
  writer_->update(frame);
}

void TerminalFrontEnd::deliver(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey) {
    if (event.key == keys::kF12 && request_disk_change()) {
      note_input();
      return;
    }
    typer_.type(event.key);
    return;
  }
  // Mouse: terminal cell to the machine's cell (as last drawn), then to virtual units.
  const text_screen::Page page = text_screen::current();
  if (page.rows == 0) return;
  const int column = std::clamp(event.column - writer_->left(), 0, text_screen::kColumns - 1);
  const int row = std::clamp(event.row - writer_->top(), 0, page.rows - 1);
  if (event.button >= 0) {
    const int bit = 1 << event.button;
    if (event.action == TerminalEvent::Action::kPress) buttons_ |= bit;
    if (event.action == TerminalEvent::Action::kRelease) buttons_ &= ~bit;
  } else if (event.action == TerminalEvent::Action::kRelease) {
    buttons_ = 0;
  }
  mouse::feed(column * 8, row * 8, buttons_);
}

// Waits up to `timeout_ms` (-1: no limit) for input and feeds what comes to the
// parser. Returns 1 when bytes came, 0 on a timeout, -1 on a wake-up (resize).
int TerminalFrontEnd::read_input(int timeout_ms) {
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int nfds = g_wake_pipe[0] >= 0 ? 2 : 1;
  if (input_closed_) fds[0].fd = -1;
  const int n = ::poll(fds, static_cast<nfds_t>(nfds), timeout_ms);
  if (n < 0) return -1;  // a signal
  if (n == 0) return 0;
  if (nfds == 2 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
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

void TerminalFrontEnd::pump(Micros deadline) {
  if (!open_) {
    clock().sleep_until(deadline);
    return;
  }
  Clock& c = clock();
  for (;;) {
    typer_.release_due();
    std::vector<TerminalEvent> events;
    input_.take(false, events);
    if (input_.holding() &&
        c.now() >= last_byte_time_ + static_cast<Micros>(options_.escape_delay_ms) * 1000) {
      input_.take(true, events);  // a lone Esc (or a cut sequence) after the delay
    }
    for (const TerminalEvent& e : events) deliver(e);
    if (!events.empty()) return;

    const Micros now = c.now();
    if (g_resized.load()) {
      present();
      continue;
    }
    Micros until = deadline;
    if (input_.holding()) {
      until =
          std::min(until, last_byte_time_ + static_cast<Micros>(options_.escape_delay_ms) * 1000);
    }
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

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_frontend(const TerminalOptions& options,
                                                 std::string& error) {
  auto fe = std::make_unique<TerminalFrontEnd>();
  if (!fe->open(options, error)) {
    fe->shutdown();
    return nullptr;
  }
  return fe;
}

void terminal_emergency_restore() {
  if (!g_emergency.active.exchange(false)) return;
  write_all(g_emergency.tty_fd, g_emergency.reset.data(), g_emergency.reset_length);
  ::tcsetattr(g_emergency.tty_fd, TCSANOW, &g_emergency.saved);
  release_stdout();
}

}  // namespace host
