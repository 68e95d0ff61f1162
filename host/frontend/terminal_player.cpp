#include "host/frontend/terminal_player.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "host/audio_out.h"
#include "host/bios.h"
#include "host/frontend/halfblock.h"
#include "host/frontend/terminal_pixels.h"
#include "host/frontend/terminal_session.h"
#include "host/vga.h"

namespace host {
namespace {

// The alternate screen, cursor hidden, cleared; and back.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr Micros kSecond = 1000000;

// Queries: kitty graphics (a 1x1 image that is not kept), a cell's pixels, the
// window's pixels, and last primary device attributes, which every terminal
// answers, after the others.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kSizeQueries = "\x1b[16t\x1b[14t";
constexpr std::string_view kAttributesQuery = "\x1b[c";

// Writes all of `s` to `fd` (a terminal, blocking); false when it cannot.
bool write_all(int fd, std::string_view s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One picture as the show's flow hands it over.
struct Shot {
  bool graphics = false;  // mode 13h; else a text mode, drawn black
  std::array<std::uint8_t, vga::kPixels> pixels{};
  codec::dac_colour::Table rgb{};
  TerminalSize size;
  bool fresh = false;  // the screen was cleared: all of it anew
};

// Pictures are drawn and written here, on a thread of their own, never in the
// show's flow: a sixel picture of a large terminal takes chafa tens of
// milliseconds, and a terminal far away reads slowly, and either would hold
// the show's clock back if the show waited for it. The show's flow copies
// the screen into the one waiting place (hand) and goes on at once; this
// thread takes whatever waits there when it is done with the last picture.
// A picture handed over while another waits replaces it, so what is drawn is
// always the newest and pictures fall away when drawing is slower than the
// show. Nothing here reads the clock: the pace is the show's flow's business.
//
// Signals are blocked on this thread, so their handlers run in the show's
// flow as before. A picture is written in pieces; when the terminal is given
// back on a signal's path (terminal_session::give_backs moves) after the
// picture was taken, the rest of it is left out (at most the piece under way
// lands after the give-back), and a screen taken again after Ctrl+Z is drawn
// anew by the show's flow.
class PictureThread {
 public:
  PictureThread(TerminalPicture& picture, int fd) : picture_(picture), fd_(fd) {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    // Faults stay with the thread that makes them.
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~PictureThread() { stop(); }
  PictureThread(const PictureThread&) = delete;
  PictureThread& operator=(const PictureThread&) = delete;

  // The shot to draw next, in place of one still waiting (whose fresh start
  // is kept). `fill` writes it; it runs under the lock.
  template <typename Fill>
  void hand(Fill fill) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const bool fresh = waiting_ && waiting_shot_->fresh;
      fill(*waiting_shot_);
      waiting_shot_->fresh |= fresh;
      waiting_ = true;
    }
    changed_.notify_all();
  }
  // Waits until nothing waits and nothing is being drawn.
  void wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (!waiting_ && !drawing_) || !thread_.joinable(); });
  }
  // Draws what waits, then ends the thread. Safe to call twice.
  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    std::string out;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return waiting_ || stopping_; });
      if (!waiting_) break;  // stopping, and nothing left to draw
      std::swap(waiting_shot_, drawing_shot_);
      waiting_ = false;
      drawing_ = true;
      // A give-back from now on, while it is drawn or written, cuts it short.
      const std::uint64_t give_backs = terminal_session::give_backs();
      lock.unlock();
      draw(*drawing_shot_, give_backs, out);
      lock.lock();
      drawing_ = false;
      changed_.notify_all();
    }
  }

  void draw(const Shot& shot, std::uint64_t give_backs, std::string& out) {
    TerminalFrame frame;
    if (shot.graphics) {
      frame.pixels = shot.pixels.data();
      frame.rgb = shot.rgb;
    }
    out.clear();
    if (shot.fresh) out += "\x1b[0m\x1b[2J";
    picture_.draw(frame, shot.size, shot.fresh, out);
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < out.size(); at += kPiece) {
      if (terminal_session::give_backs() != give_backs) return;
      if (!write_all(fd_, std::string_view(out).substr(at, kPiece))) return;
    }
  }

  TerminalPicture& picture_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Two shots: the one waiting (the show's flow fills it) and the one being
  // drawn (this thread's), swapped when a new one is taken.
  std::unique_ptr<Shot> waiting_shot_ = std::make_unique<Shot>();
  std::unique_ptr<Shot> drawing_shot_ = std::make_unique<Shot>();
  bool waiting_ = false;
  bool drawing_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started when everything above is ready
};

bool is_pixel_kind(TermGraphics kind) {
  return kind == TermGraphics::kSixel || kind == TermGraphics::kKitty ||
         kind == TermGraphics::kIterm;
}

class TerminalPlayer final : public TerminalPlayerFrontEnd {
 public:
  explicit TerminalPlayer(const TerminalPlayerOptions& options)
      : options_(options), keys_(options.escape_delay_ms, options.hold) {}

  bool start(std::string& error) {
    const terminal_session::Terminal terminal =
        terminal_session::find(options_.in_fd, options_.out_fd, error);
    if (terminal.tty_fd < 0) return false;
    tty_fd_ = terminal.tty_fd;
    in_fd_ = terminal.in_fd;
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
    // A signal's give-back ends the line as the text screen's does; it may
    // come in the middle of an image, whose string the terminator ends first.
    terminal_session::arm("\x1b\\" + std::string(kLeave) + "\r\n");
    terminal_session::set_program_modes();
    choose_picture();
    emit(kEnter);
    terminal_session::taken(kEnter);
    if (terminal.is_stdout) terminal_session::hold_stdout();
    keys_.set_input(terminal.in_fd);
    pictures_ = std::make_unique<PictureThread>(*picture_, tty_fd_);
    open_ = true;
    return true;
  }

  ~TerminalPlayer() override { shutdown(); }

  void present() override { hand_over(false); }

  void wait_pictures_written() override {
    if (pictures_) pictures_->wait_idle();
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
    keys_.take_replies();  // answers that came late are of no use now
  }

  void play_audio(const std::int16_t* frames, std::size_t count) override {
    audio_.play(frames, count);
  }

  void shutdown() override {
    if (open_) {
      hand_over(true);
      pictures_->stop();
      open_ = false;
      if (picture_) emit(picture_->leave());
      emit(kLeave);
      terminal_session::end();
      ::close(tty_fd_);
      tty_fd_ = -1;
    }
    // After the terminal is back: closing SDL's audio takes tens of
    // milliseconds, which the user need not wait for to see the show end.
    audio_.close();
  }

 private:
  // Hands the screen to the picture thread when it changed and its time has
  // come (`last`: the end of the show, whatever the pace).
  void hand_over(bool last) {
    if (!open_) return;
    bool fresh = false;
    if (terminal_session::resized()) fresh = true;
    if (terminal_session::continued()) fresh = true;  // back from a stop: all anew
    const TerminalSize size = read_size();
    if (!(size == size_)) fresh = true;
    const bool graphics = bios::video_mode() == 0x13;
    const std::uint8_t* fb = vga::frame_buffer();
    const Micros now = clock().now();
    if (!fresh && sent_) {
      // Nothing new, or too soon after the last picture: the next call hands
      // over whatever is newest then.
      if (graphics == last_graphics_ && vga::dac_generation() == last_dac_ &&
          (!graphics || std::memcmp(fb, last_pixels_.data(), vga::kPixels) == 0)) {
        return;
      }
      if (now < next_due_ && !last) return;
    }
    // Pictures fall on the show's ticks: the schedule keeps its fractions, so
    // the pace averages the chosen rate, unless the show stood still.
    next_due_ = sent_ && now - next_due_ < interval() ? next_due_ + interval() : now + interval();
    size_ = size;
    last_graphics_ = graphics;
    last_dac_ = vga::dac_generation();
    if (graphics) std::memcpy(last_pixels_.data(), fb, vga::kPixels);
    sent_ = true;
    pictures_->hand([&](Shot& shot) {
      shot.graphics = graphics;
      if (graphics) {
        std::memcpy(shot.pixels.data(), fb, vga::kPixels);
        shot.rgb = codec::dac_colour::rgb_table(vga::dac());
      }
      shot.size = size;
      shot.fresh = fresh;
    });
  }

  Micros interval() const {
    const int per_second = options_.pictures_per_second > 0 ? options_.pictures_per_second : 30;
    return kSecond / per_second;
  }

  // The kind of picture, and what the queries say of the cell size.
  void choose_picture() {
    TermGraphics kind = options_.graphics;
    if (kind == TermGraphics::kAuto) kind = graphics_from_environment(options_.environment);
    const bool ask_kind = kind == TermGraphics::kAuto;
    if (ask_kind || (is_pixel_kind(kind) && !pixels_from_kernel())) {
      query(ask_kind);
      if (ask_kind) kind = graphics_from_answers(kitty_ok_, attributes_);
    }
    picture_ = options_.picture ? options_.picture : make_terminal_picture(kind);
  }

  bool pixels_from_kernel() const {
    winsize ws{};
    return ::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
           ws.ws_xpixel > 0 && ws.ws_ypixel > 0;
  }

  // Sends the queries and reads answers until the device attributes come or
  // the timeout passes (real time: the show's clock is not running yet).
  // Keys typed meanwhile are kept.
  void query(bool ask_kind) {
    std::string q;
    if (ask_kind) q += kKittyQuery;
    q += kSizeQueries;
    q += kAttributesQuery;
    emit(q);
    TerminalInput input;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.query_timeout_ms);
    bool answered = false;
    while (!answered) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      pollfd p{in_fd_, POLLIN, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::array<char, 1024> buffer{};
      const ssize_t got = ::read(in_fd_, buffer.data(), buffer.size());
      if (got <= 0) break;
      input.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      std::vector<TerminalEvent> events;
      input.take(false, events);
      for (const TerminalEvent& e : events) answered |= note_answer(e);
    }
    std::vector<TerminalEvent> events;
    input.take(true, events);
    for (const TerminalEvent& e : events) note_answer(e);
  }

  // True for the device attributes, the last answer.
  bool note_answer(const TerminalEvent& e) {
    using Reply = TerminalEvent::Reply;
    if (e.kind == TerminalEvent::Kind::kKey) {
      keys_.type(e.key);
      return false;
    }
    if (e.kind != TerminalEvent::Kind::kReply) return false;
    switch (e.reply) {
      case Reply::kDeviceAttributes:
        attributes_ = e.attributes;
        return true;
      case Reply::kKittyGraphics:
        kitty_ok_ = e.values[1] == 1;
        break;
      case Reply::kCellPixels:
        if (e.values[0] > 0 && e.values[1] > 0) {
          cell_height_ = e.values[0];
          cell_width_ = e.values[1];
        }
        break;
      case Reply::kWindowPixels:
        window_height_ = e.values[0];
        window_width_ = e.values[1];
        break;
      default:
        break;
    }
    return false;
  }

  TerminalSize read_size() {
    TerminalSize size;
    winsize ws{};
    if (::ioctl(tty_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      size.columns = ws.ws_col;
      size.rows = ws.ws_row;
      if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        size.cell_width = std::max(1, ws.ws_xpixel / ws.ws_col);
        size.cell_height = std::max(1, ws.ws_ypixel / ws.ws_row);
        return size;
      }
    }
    if (cell_width_ > 0) {
      size.cell_width = cell_width_;
      size.cell_height = cell_height_;
    } else if (window_width_ > 0 && window_height_ > 0 && !window_read_) {
      // The window's pixels at the size it had when asked.
      cell_width_ = std::max(1, window_width_ / size.columns);
      cell_height_ = std::max(1, window_height_ / size.rows);
      size.cell_width = cell_width_;
      size.cell_height = cell_height_;
    }
    window_read_ = true;
    return size;
  }

  void emit(std::string_view s) const { write_all(tty_fd_, s); }

  TerminalPlayerOptions options_;
  int tty_fd_ = -1;
  int in_fd_ = -1;
  bool open_ = false;
  std::shared_ptr<TerminalPicture> picture_;
  // The answers.
  bool kitty_ok_ = false;
  std::uint64_t attributes_ = 0;
  int cell_width_ = 0;
  int cell_height_ = 0;
  int window_width_ = 0;
  int window_height_ = 0;
  bool window_read_ = false;
  // The last picture sent.
  TerminalSize size_{0, 0, 0, 0};
  bool sent_ = false;
  bool last_graphics_ = false;
  std::uint64_t last_dac_ = 0;
  std::array<std::uint8_t, vga::kPixels> last_pixels_{};
  Micros next_due_ = 0;  // when the next picture may go
  SdlAudioOut audio_;
  TerminalKeyReader keys_;
  std::unique_ptr<PictureThread> pictures_;  // last: it draws with picture_ on tty_fd_
};

}  // namespace

TerminalEnvironment TerminalEnvironment::from_process() {
  TerminalEnvironment env;
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  env.term = get("TERM");
  env.term_program = get("TERM_PROGRAM");
  env.lc_terminal = get("LC_TERMINAL");
  env.kitty_window = !get("KITTY_WINDOW_ID").empty();
  return env;
}

TermGraphics graphics_from_environment(const TerminalEnvironment& env) {
  if (env.term == "xterm-kitty" || env.kitty_window) return TermGraphics::kKitty;
  if (env.term_program == "iTerm.app" || env.lc_terminal == "iTerm2") return TermGraphics::kIterm;
  return TermGraphics::kAuto;
}

TermGraphics graphics_from_answers(bool kitty_ok, std::uint64_t device_attributes) {
  if (kitty_ok) return TermGraphics::kKitty;
  if (device_attributes & (std::uint64_t{1} << 4)) return TermGraphics::kSixel;
  return TermGraphics::kCells;
}

std::unique_ptr<TerminalPicture> make_terminal_picture(TermGraphics kind) {
  if (kind == TermGraphics::kCells || kind == TermGraphics::kAuto) return make_halfblock_picture();
  return make_pixel_picture(kind);
}

std::unique_ptr<FrontEnd> make_terminal_player(const TerminalPlayerOptions& options,
                                               std::string& error) {
  auto fe = std::make_unique<TerminalPlayer>(options);
  if (!fe->start(error)) return nullptr;
  return fe;
}

std::unique_ptr<FrontEnd> make_terminal_player(std::string& error) {
  const settings::Settings& s = settings::current();
  TerminalPlayerOptions options;
  options.hold = static_cast<Micros>(s.term_hold_ms) * 1000;
  options.escape_delay_ms = s.front_end.escape_delay_ms;
  options.graphics = s.term_graphics;
  options.environment = TerminalEnvironment::from_process();
  return make_terminal_player(options, error);
}

}  // namespace host
