#include "host/frontend/halfblock.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "host/audio_out.h"
#include "host/bios.h"
#include "host/frontend/terminal_session.h"
#include "host/settings.h"
#include "host/vga.h"

namespace host {
namespace {

// The alternate screen, cursor hidden, cleared; and back.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Cell {
  std::uint32_t top = 0xFFFFFFFF;
  std::uint32_t bottom = 0xFFFFFFFF;
  bool operator==(const Cell&) const = default;
};

class HalfBlockFrontEnd final : public FrontEnd {
 public:
  explicit HalfBlockFrontEnd(const HalfBlockOptions& options)
      : options_(options), keys_(options.escape_delay_ms, options.hold) {}

  bool start(std::string& error) {
    const terminal_session::Terminal terminal =
        terminal_session::find(options_.in_fd, options_.out_fd, error);
    if (terminal.tty_fd < 0) return false;
    tty_fd_ = terminal.tty_fd;
    if (!terminal_session::begin(terminal.in_fd, tty_fd_, error)) {
      ::close(tty_fd_);
      tty_fd_ = -1;
      return false;
    }
    // Only SDL's audio: the sound device opens before the terminal is taken
    // over, so that a line about a missing device lands on the normal screen.
    if (options_.sound) {
      audio_.open();
    } else {
      audio_.close();
    }
    // A signal's give-back ends the line as the text screen's does.
    terminal_session::arm(std::string(kLeave) + "\r\n");
    terminal_session::set_program_modes();
    emit(kEnter);
    terminal_session::taken(kEnter);
    if (terminal.is_stdout) terminal_session::hold_stdout();
    keys_.set_input(terminal.in_fd);
    open_ = true;
    return true;
  }

  ~HalfBlockFrontEnd() override { shutdown(); }

  void present() override {
    if (!open_) return;
    terminal_session::resized();                   // the size is read below on every call
    if (terminal_session::continued()) cols_ = 0;  // back from a stop: all anew
    winsize ws{};
    int cols = 80;
    int rows = 25;
    if (::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    if (cols != cols_ || rows != rows_) {
      cols_ = cols;
      rows_ = rows;
      cells_.assign(static_cast<std::size_t>(cols) * rows, Cell{});
      emit("\x1b[0m\x1b[2J");
    }
    // The picture at 4:3 in half-block pixels (about square), centred.
    int width = cols;
    int height = width * 3 / 4;
    if (height > rows * 2) {
      height = rows * 2;
      width = height * 4 / 3;
    }
    height &= ~1;
    if (width < 1 || height < 2) return;
    const int left = (cols - width) / 2;
    const int top = (rows - height / 2) / 2;
    const bool graphics = bios::video_mode() == 0x13;
    const std::uint8_t* fb = vga::frame_buffer();
    const vga::Dac& dac = vga::dac();
    auto colour = [&](int px, int py) -> std::uint32_t {
      if (!graphics) return 0;
      const int sx = px * vga::kWidth / width;
      const int sy = py * vga::kHeight / height;
      const vga::Rgb& c = dac[fb[sy * vga::kWidth + sx]];
      return (std::uint32_t{vga::to_8bit(c[0])} << 16) | (vga::to_8bit(c[1]) << 8) |
             vga::to_8bit(c[2]);
    };
    std::string out;
    for (int cy = 0; cy < height / 2; ++cy) {
      for (int cx = 0; cx < width; ++cx) {
        const Cell cell{colour(cx, cy * 2), colour(cx, cy * 2 + 1)};
        Cell& old = cells_[static_cast<std::size_t>(top + cy) * cols + left + cx];
        if (cell == old) continue;
        old = cell;
        char buf[96];
        std::snprintf(buf, sizeof buf,
                      "\x1b[%d;%dH\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um\xe2\x96\x80", top + cy + 1,
                      left + cx + 1, cell.top >> 16, (cell.top >> 8) & 0xFF, cell.top & 0xFF,
                      cell.bottom >> 16, (cell.bottom >> 8) & 0xFF, cell.bottom & 0xFF);
        out += buf;
      }
    }
    if (!out.empty()) emit(out);
  }

  void pump(Micros deadline) override {
    if (!open_) {
      clock().sleep_until(deadline);
      return;
    }
    keys_.pump(
        deadline,
        [this](const TerminalEvent& e) {
          if (e.kind == TerminalEvent::Kind::kKey) keys_.type(e.key);
        },
        [this] {
          if (!terminal_session::resize_pending()) return false;
          present();
          return true;
        });
  }

  void play_audio(const std::int16_t* frames, std::size_t count) override {
    audio_.play(frames, count);
  }

  void shutdown() override {
    audio_.close();
    if (!open_) return;
    open_ = false;
    emit(kLeave);
    terminal_session::end();
    ::close(tty_fd_);
    tty_fd_ = -1;
  }

 private:
  void emit(std::string_view s) const {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::write(tty_fd_, s.data() + done, s.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  HalfBlockOptions options_;
  int tty_fd_ = -1;
  bool open_ = false;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
  SdlAudioOut audio_;
  TerminalKeyReader keys_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_halfblock_frontend(const HalfBlockOptions& options,
                                                  std::string& error) {
  auto fe = std::make_unique<HalfBlockFrontEnd>(options);
  if (!fe->start(error)) return nullptr;
  return fe;
}

std::unique_ptr<FrontEnd> make_halfblock_frontend(std::string& error) {
  const settings::Settings& s = settings::current();
  HalfBlockOptions options;
  options.hold = static_cast<Micros>(s.term_hold_ms) * 1000;
  options.escape_delay_ms = s.front_end.escape_delay_ms;
  return make_halfblock_frontend(options, error);
}

}  // namespace host
