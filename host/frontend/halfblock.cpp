#include "host/frontend/halfblock.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/audio_out.h"
#include "host/bios.h"
#include "host/frontend/keymap.h"
#include "host/vga.h"

namespace host {

namespace halfblock {

keyboard::KeyWord key_for(const std::uint8_t* bytes, std::size_t size, std::size_t& consumed) {
  consumed = 0;
  if (size == 0) return 0;
  const std::uint8_t b = bytes[0];
  if (b != 0x1B) {
    consumed = 1;
    if (b == 0x7F) return keys::kBackspace;
    if (b == 0x0A || b == 0x0D) return keys::kEnter;
    if (b >= 0x80) return 0;  // part of a character outside the keyboard's reach
    return keys::for_char(b);
  }
  if (size == 1) {
    consumed = 1;
    return keys::kEsc;
  }
  if (bytes[1] != '[' && bytes[1] != 'O') {
    consumed = 2;  // Alt + a key: the key itself
    return keys::for_char(bytes[1]);
  }
  // CSI or SS3: parameters, then a final byte 40h-7Eh.
  std::size_t i = 2;
  int param = 0;
  while (i < size && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
    if (bytes[i] == ';') break;
    param = param * 10 + (bytes[i] - '0');
    ++i;
  }
  while (i < size && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;  // further parameters
  if (i >= size) return 0;                                          // incomplete
  consumed = i + 1;
  switch (bytes[i]) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'P':
      return keys::function_key(1);
    case 'Q':
      return keys::function_key(2);
    case 'R':
      return keys::function_key(3);
    case 'S':
      return keys::function_key(4);
    case '~':
      switch (param) {
        case 1:
        case 7:
          return keys::kHome;
        case 2:
          return keys::kIns;
        case 3:
          return keys::kDel;
        case 4:
        case 8:
          return keys::kEnd;
        case 5:
          return keys::kPgUp;
        case 6:
          return keys::kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          return keys::function_key(param - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          return keys::function_key(param - 11);
        case 23:
          return keys::function_key(11);
        case 24:
          return keys::function_key(12);
        default:
          return 0;
      }
    default:
      return 0;
  }
}

std::vector<std::uint8_t> KeyHold::press(keyboard::KeyWord key, Micros now) {
  auto [it, fresh] = held_.try_emplace(key, now + hold_);
  if (!fresh) {
    it->second = now + hold_;  // the terminal's key repeat keeps it held
    return {};
  }
  return keys::make_codes(key);
}

std::vector<std::uint8_t> KeyHold::release_due(Micros now) {
  std::vector<std::uint8_t> codes;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second <= now) {
      for (std::uint8_t code : keys::break_codes(it->first)) codes.push_back(code);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  return codes;
}

Micros KeyHold::next_release(Micros otherwise) const {
  for (const auto& [key, release] : held_) otherwise = release < otherwise ? release : otherwise;
  return otherwise;
}

}  // namespace halfblock

namespace {

constexpr Micros kDefaultHold = 200 * 1000;

termios g_saved_termios;
bool g_terminal_taken = false;

void restore_terminal() {
  if (!g_terminal_taken) return;
  g_terminal_taken = false;
  static constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
}

void on_fatal_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

struct Cell {
  std::uint32_t top = 0xFFFFFFFF;
  std::uint32_t bottom = 0xFFFFFFFF;
  bool operator==(const Cell&) const = default;
};

class HalfBlockFrontEnd final : public FrontEnd {
 public:
  bool start(std::string& error) {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
      error = "standard input and output are not a terminal";
      return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
      error = "cannot read the terminal's settings";
      return false;
    }
    // Only SDL's audio: the sound device opens before the terminal is taken
    // over, so that a line about a missing device lands on the normal screen.
    audio_.open();
    termios raw = g_saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    g_terminal_taken = true;
    std::atexit(restore_terminal);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) std::signal(sig, on_fatal_signal);
    static constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
    emit(kEnter);
    if (const char* hold = std::getenv("HOSTDOS_TERM_HOLD_MS"); hold != nullptr) {
      const long ms = std::strtol(hold, nullptr, 10);
      if (ms > 0 && ms < 10000) hold_ = halfblock::KeyHold(static_cast<Micros>(ms) * 1000);
    }
    return true;
  }

  ~HalfBlockFrontEnd() override { shutdown(); }

  void present() override {
    if (!g_terminal_taken) return;
    winsize ws{};
    int cols = 80;
    int rows = 25;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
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
    Clock& c = clock();
    for (;;) {
      bool input = read_input();
      release_due(c.now());
      if (input) return;
      const Micros now = c.now();
      if (now >= deadline) return;
      const Micros until = hold_.next_release(deadline);
      const Micros wait = until > now ? until - now : 0;
      pollfd pfd{STDIN_FILENO, POLLIN, 0};
      if (wait >= 1000) {
        poll(&pfd, 1, static_cast<int>(wait / 1000));
      } else {
        c.sleep_until(until);
      }
    }
  }

  void play_audio(const std::int16_t* frames, std::size_t count) override {
    audio_.play(frames, count);
  }

  void shutdown() override {
    audio_.close();
    restore_terminal();
  }

 private:
  static void emit(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  bool read_input() {
    std::uint8_t buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) pending_.insert(pending_.end(), buf, buf + n);
    bool any = false;
    std::size_t at = 0;
    while (at < pending_.size()) {
      std::size_t consumed = 0;
      const keyboard::KeyWord key =
          halfblock::key_for(pending_.data() + at, pending_.size() - at, consumed);
      if (consumed == 0) break;  // the rest of an escape sequence is still to come
      at += consumed;
      if (key != 0) {
        press(key);
        any = true;
      }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return any;
  }

  void press(keyboard::KeyWord key) {
    for (std::uint8_t code : hold_.press(key, clock().now())) keyboard::push_scan(code);
  }

  void release_due(Micros now) {
    for (std::uint8_t code : hold_.release_due(now)) keyboard::push_scan(code);
  }

  int cols_ = 0;
  int rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> pending_;
  SdlAudioOut audio_;
  halfblock::KeyHold hold_{kDefaultHold};
};

}  // namespace

std::unique_ptr<FrontEnd> make_halfblock_frontend(std::string& error) {
  auto fe = std::make_unique<HalfBlockFrontEnd>();
  if (!fe->start(error)) return nullptr;
  return fe;
}

}  // namespace host
