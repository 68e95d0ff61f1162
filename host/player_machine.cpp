#include "host/player_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/bios.h"
#include "host/frontend.h"
#include "host/frontend/png.h"
#include "host/frontend/sdl.h"
#include "host/frontend/terminal_player.h"
#include "host/frontend/video.h"
#include "host/printable.h"
#include "host/processor.h"
#include "host/settings.h"
#include "host/timer_chip.h"

namespace host::player_machine {
namespace {

constexpr Micros kSecond = 1000000;
constexpr unsigned kTickHz = 70;
// A timer that fell this far behind (a stalled window, a debugger) is not
// made up in a burst: the remaining interrupts are dropped and it starts afresh.
constexpr int kMaxCatchUp = 7;

std::uint8_t g_game_port = 0xFF;
bool g_frontend_up = false;

Micros interrupt_time(std::uint64_t k, unsigned rate) {
  return (k * kSecond + rate - 1) / rate;
}
std::uint64_t interrupts_before_or_at(Micros t, unsigned rate) {
  return t * rate / kSecond;
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

bool on_terminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace

VideoChoice video_choice(const settings::VideoSetting& setting) {
  VideoChoice choice;
  choice.video = setting.video;
  if (choice.video == Video::kDefault) {
    choice.video = display_available() ? Video::kSdl : on_terminal() ? Video::kTerm : Video::kNone;
  }
  if (choice.video == Video::kPng) choice.png_dir = setting.target;
  if (choice.video == Video::kVideoFile) choice.video_file = setting.target;
  return choice;
}

bool parse_video(const std::string& value, VideoChoice& choice, std::string& error) {
  settings::VideoSetting setting;
  if (!value.empty() && !settings::parse_video(value, setting)) {
    choice = VideoChoice{};
    error = "HOSTDOS_VIDEO must be sdl, term, png:DIR, video:FILE or none (not \"" + value + "\")";
    return false;
  }
  choice = video_choice(setting);
  return true;
}

bool start_frontend(const VideoChoice& choice, std::string& error) {
  std::unique_ptr<FrontEnd> fe;
  Video video = choice.video;
  if (video == Video::kSdl) {
    fe = make_sdl_frontend(error);
    if (!fe) {
      video = on_terminal() ? Video::kTerm : Video::kNone;
      std::fprintf(stderr, "introplay: %s; the show plays %s\n", host::printable(error).c_str(),
                   video == Video::kTerm ? "in the terminal instead" : "without a display");
    }
  }
  if (video == Video::kTerm) {
    fe = make_terminal_player(error);
    if (!fe) return false;
  }
  if (video == Video::kVideoFile) {
    fe = make_video_frontend(choice.video_file, tick_number, error);
    if (!fe) return false;
    use_virtual_clock();
  } else if (video == Video::kPng || video == Video::kNone) {
    fe = make_png_frontend(video == Video::kPng ? choice.png_dir : std::string(), tick_number,
                           error);
    if (!fe) return false;
    use_virtual_clock();
  } else {
    use_real_clock();
  }
  set_frontend(std::move(fe));
  g_frontend_up = true;
  return true;
}

bool start_frontend_from_environment(std::string& error) {
  return start_frontend(video_choice(settings::current().video), error);
}

void stop_frontend() {
  if (!g_frontend_up) return;
  give_back_display();
  g_frontend_up = false;
}

void print_text_screen() {
  const int mode = bios::video_mode();
  if (mode != 2 && mode != 3 && mode != 7) return;
  const std::uint8_t* cells =
      bios::segment_memory(mode == 7 ? bios::kMonoTextSegment : bios::kColorTextSegment);
  if (cells == nullptr) return;
  const int rows = bios::text_rows();
  std::string out;
  std::size_t keep = 0;  // length of `out` up to the last non-blank line
  for (int y = 0; y < rows; ++y) {
    std::string line;
    for (int x = 0; x < 80; ++x) {
      const std::uint8_t c = cells[(y * 80 + x) * 2];
      line += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (!line.empty()) keep = out.size();
    out += '\n';
  }
  out.resize(keep);
  if (!out.empty()) {
    std::fputs(out.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

void hook_timer(TimerHandler handler, unsigned rate_hz) {
  if (rate_hz < 1) rate_hz = 1;
  if (rate_hz > 1000) rate_hz = 1000;
  // A driver's rate counts from power-on, so its ticks fall where the
  // pictures' tick numbers do.
  timer_chip::program(timer_chip::Rate{rate_hz, 1}, 0);
  timer_chip::connect(handler);
}

void unhook_timer() {
  timer_chip::connect(nullptr);
}
bool timer_hooked() {
  return timer_chip::connected();
}

void idle() {
  FrontEnd& fe = frontend();
  Clock& c = clock();
  // A machine that is running late skips the picture rather than the tick.
  if (!timer_chip::connected() || c.now() < timer_chip::next_due()) fe.present();
  if (!timer_chip::connected()) {
    const Micros deadline = c.now() + kSecond / kTickHz;
    while (c.now() < deadline) fe.pump(deadline);
    return;
  }
  const Micros due = timer_chip::next_due();
  while (c.now() < due && timer_chip::connected()) fe.pump(due);
  timer_chip::deliver_due(kMaxCatchUp);
}

std::uint64_t tick_number(Micros t) {
  return interrupts_before_or_at(t, kTickHz);
}
Micros tick_time(std::uint64_t tick) {
  return interrupt_time(tick, kTickHz);
}

void game_port_out(std::uint8_t) {}
std::uint8_t game_port_in() {
  return g_game_port;
}
void set_game_port(std::uint8_t value) {
  g_game_port = value;
}

void reset() {
  timer_chip::reset();
  processor::reset();
  g_game_port = 0xFF;
}

}  // namespace host::player_machine
