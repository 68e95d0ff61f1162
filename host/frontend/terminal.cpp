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

  TerminalOptions options_;
  int tty_fd_ = -1;  // output (and input when in_fd_ is the same)
  int in_fd_ = -1;
  bool hold_stdout_ = false;  // fd 1 is the terminal we draw on
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::unique_ptr<AnsiSurface> surface_;
  std::unique_ptr<CellWriter> writer_;
  int buttons_ = 0;
  bool open_ = false;
  TerminalKeyReader keys_{25, kKeyHold};
};

bool TerminalFrontEnd::open(const TerminalOptions& options, std::string& error) {
  options_ = options;
  if (std::getenv("TERM") == nullptr || *std::getenv("TERM") == '\0') {
    error = "TERM is not set";
    return false;
  }
  const terminal_session::Terminal terminal =
      terminal_session::find(options.in_fd, options.out_fd, error);
  tty_fd_ = terminal.tty_fd;
  in_fd_ = terminal.in_fd;
  hold_stdout_ = terminal.is_stdout;
  if (tty_fd_ < 0) return false;
  if (!terminal_session::begin(in_fd_, tty_fd_, error)) {
    abandon();
    return false;
  }
  keys_ = TerminalKeyReader(options.escape_delay_ms, kKeyHold);
  keys_.set_input(in_fd_);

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

  // The reset sequence for fatal ends: mouse off, cursor style, attributes,
  // cursor shown, alternate screen left.
  std::string reset = options.mouse ? kMouseOff : "";
  if (supports_cursor_styles()) reset += "\033[0 q";
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) reset += s;
  }
  reset += "\r\n";
  terminal_session::arm(reset);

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
  std::string resume;
  if (const char* s = tigetstr("smcup"); s != nullptr && s != reinterpret_cast<const char*>(-1))
    resume += s;
  if (options.mouse) resume += kMouseOn;
  terminal_session::taken(resume);
  // Hold standard output back while the screen is drawn.
  if (hold_stdout_) terminal_session::hold_stdout();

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
  terminal_session::end();
  abandon();
}

void TerminalFrontEnd::check_resize() {
  if (terminal_session::continued()) {
    // Back from a stop: whatever the terminal showed meanwhile is gone.
    surface_->forget();
    writer_->invalidate();
  }
  if (!terminal_session::resized()) return;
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
    keys_.type(event.key);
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

void TerminalFrontEnd::pump(Micros deadline) {
  if (!open_) {
    clock().sleep_until(deadline);
    return;
  }
  keys_.pump(
      deadline, [this](const TerminalEvent& e) { deliver(e); },
      [this] {
        if (!terminal_session::resize_pending()) return false;
        present();
        return true;
      });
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

}  // namespace host
