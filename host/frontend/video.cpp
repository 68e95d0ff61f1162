#include "host/frontend/video.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/bios.h"
#include "host/ending_signals.h"
#include "host/frontend/headless.h"
#include "host/frontend/video_writer.h"
#include "host/printable.h"
#include "host/settings.h"
#include "host/vga.h"

namespace host {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

// A request to stop (Ctrl+C, kill, hang-up) is held until the file is whole
// at the next present; a fault ends the process at once.
ending_signals::Next on_stop_signal(int sig) {
  if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP) return ending_signals::Next::kGoOn;
  g_stop_signal = sig;
  return ending_signals::Next::kHold;
}

using WallClock = std::chrono::steady_clock;
constexpr auto kQuietStart = std::chrono::seconds(1);
// The line is redrawn in place on a terminal, and written anew (less often) elsewhere.
constexpr auto kProgressEvery = std::chrono::milliseconds(500);
constexpr auto kProgressLogEvery = std::chrono::seconds(5);

class VideoFrontEnd final : public FrontEnd {
 public:
  VideoFrontEnd(std::unique_ptr<VideoWriter> writer, TickOf tick_of)
      : writer_(std::move(writer)), tick_of_(tick_of), started_(WallClock::now()) {
    inner_.set_idle_timeout(~Micros{0} / 2);  // a show waits for ticks, not for a user
    g_stop_signal = 0;
    signal_action_ = ending_signals::add(on_stop_signal);
  }
  ~VideoFrontEnd() override { close(false); }
  HeadlessFrontEnd& inner() { return inner_; }

  void present() override {
    inner_.present();
    check_stop_signal();
    if (closed_ || bios::video_mode() != 0x13) return;
    const std::uint64_t tick = tick_of_(clock().now());
    if (have_capture_ && tick != capture_tick_) flush();
    // The state at the last present of a tick is the state at its end: the
    // screen changes only between waits, and every wait presents first.
    std::memcpy(capture_.data(), vga::frame_buffer(), vga::kPixels);
    capture_dac_ = vga::dac();
    capture_tick_ = tick;
    have_capture_ = true;
  }

  void pump(Micros deadline) override {
    check_stop_signal();
    inner_.pump(deadline);
  }

  void shutdown() override {
    close(true);
    inner_.shutdown();
  }

  void play_audio(const std::int16_t* frames, std::size_t count) override {
    if (closed_) return;
    writer_->audio(frames, count);
    if (!writer_->error().empty()) fail();
  }

 private:
  void flush() {
    have_capture_ = false;
    writer_->picture(capture_tick_, capture_.data(), capture_dac_);
    if (!writer_->error().empty()) fail();
    show_progress(false);
  }

  // A write failed: the run cannot do what it was asked, so it ends here.
  [[noreturn]] void fail() {
    close(false);
    std::fprintf(stderr, "introplay: %s\n", host::printable(writer_->error()).c_str());
    std::exit(1);
  }

  // Ends the file. With `exit_on_error`, a file that could not be finished
  // ends the process with status 1 (not from a destructor: that runs while
  // the process is already ending).
  void close(bool exit_on_error) {
    if (closed_) return;
    if (have_capture_) {
      have_capture_ = false;
      writer_->picture(capture_tick_, capture_.data(), capture_dac_);
    }
    closed_ = true;
    std::string error;
    const bool ok = writer_->finish(error);
    ending_signals::remove(signal_action_);
    signal_action_ = -1;
    show_progress(true);
    if (!ok) {
      std::fprintf(stderr, "introplay: %s\n", host::printable(error).c_str());
      if (exit_on_error) std::exit(1);
    }
  }

  void check_stop_signal() {
    const int sig = g_stop_signal;
    if (sig == 0 || closed_) return;
    close(false);
    std::fprintf(stderr, "introplay: stopped by signal %d; %s holds the show's first %llu frames\n",
                 sig, host::printable(writer_->path()).c_str(),
                 static_cast<unsigned long long>(writer_->frames()));
    // The handler in force before this front end (the default one ends the
    // process) gets the signal now that the file is whole.
    std::raise(sig);
  }

  // The progress line: only for runs that take more than a second.
  void show_progress(bool last) {
    const auto now = WallClock::now();
    const bool tty = stderr_is_terminal_;
    const auto every =
        tty ? WallClock::duration(kProgressEvery) : WallClock::duration(kProgressLogEvery);
    if (!last &&
        (now - started_ < kQuietStart || (progress_shown_ && now - last_progress_ < every))) {
      return;
    }
    if (last && !progress_shown_) return;
    last_progress_ = now;
    progress_shown_ = true;
    const double wall = std::chrono::duration<double>(now - started_).count();
    const double show = static_cast<double>(writer_->frames()) / kVideoFrameRate;
    std::fprintf(stderr, "%sintroplay: %s: %.1f s of show%s, %.1fx real time%s", tty ? "\r" : "",
                 host::printable(writer_->path()).c_str(), show, last ? " written" : "",
                 wall > 0 ? show / wall : 0.0, tty && !last ? "" : "\n");
    std::fflush(stderr);
  }

  HeadlessFrontEnd inner_;
  std::unique_ptr<VideoWriter> writer_;
  TickOf tick_of_;
  std::array<std::uint8_t, vga::kPixels> capture_{};
  vga::Dac capture_dac_{};
  std::uint64_t capture_tick_ = 0;
  bool have_capture_ = false;
  bool closed_ = false;
  int signal_action_ = -1;
  WallClock::time_point started_;
  WallClock::time_point last_progress_{};
  bool progress_shown_ = false;
  bool stderr_is_terminal_ = isatty(STDERR_FILENO) == 1;
};

}  // namespace

std::unique_ptr<FrontEnd> make_video_frontend(const std::string& path, TickOf tick_of,
                                              std::string& error) {
  // The key script is checked before the file is made.
  const std::string& keys = settings::current().front_end.keys;
  if (!keys.empty()) {
    HeadlessFrontEnd check;
    if (!check.add_script(keys, error)) {
      error = "HOSTDOS_KEYS: " + error;
      return nullptr;
    }
  }
  std::unique_ptr<VideoWriter> writer =
      VideoWriter::create(path, error, settings::current().mkv_codec);
  if (!writer) {
    if (error.find(kVideoExtensions) == std::string::npos) {
      error += std::string(" (video:FILE writes ") + kVideoExtensions + " files)";
    }
    return nullptr;
  }
  auto fe = std::make_unique<VideoFrontEnd>(std::move(writer), tick_of);
  if (!keys.empty()) fe->inner().add_script(keys, error);
  return fe;
}

}  // namespace host
