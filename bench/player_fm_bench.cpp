// The FM music driver at work.
//   player_fm_bench [SECONDS] [STEPS]      (defaults: 60 s of music, 350-step fades)
// 1. Plays SECONDS of the demo show's tune with FMMUS.DRV on the virtual
//    clock and reports the processor time it took as a share of one core,
//    beside the same run with the silent DEMOMUS.DRV (the player's own part);
//    each in a child process, as introplay loads one driver a run.
// 2. Plays the tune through the SDL front end on SDL's dummy video and audio
//    drivers, on the real clock, and measures three fades of STEPS steps:
//    steps a second (the target is 70, within 2 %) and the processor share.
// The drivers and the tune come from the demo show beside this program.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/bios.h"
#include "host/dos.h"
#include "host/player_machine.h"
#include "player/music.h"
#include "player/palette.h"
#include "player/script.h"

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool start(const char* driver) {
  std::strcpy(MUSICNAME, driver);
  INITMUSIC();
  if (MUSICINSTALLED == 0) {
    std::fprintf(stderr, "%s: %s\n", driver, MUSIC_REFUSAL);
    return false;
  }
  MUSIC_PLAY(0);
  return true;
}

// Share of a core spent playing `seconds` of the tune on the virtual clock.
double virtual_share(const char* driver, int seconds) {
  host::player_machine::VideoChoice none;
  std::string error;
  host::player_machine::start_frontend(none, error);
  if (!start(driver)) return -1;
  const double c0 = cpu_seconds();
  for (int i = 0; i < seconds * 70; ++i) FRAME();
  const double used = cpu_seconds() - c0;
  MUSIC_STOP();
  host::player_machine::stop_frontend();
  return used / seconds;
}

// Runs `measure` in a child process and returns what it gave (-1 on failure).
template <class Measure>
double in_child(Measure measure) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double value = measure();
    const ssize_t wrote = write(fds[1], &value, sizeof value);
    _exit(wrote == static_cast<ssize_t>(sizeof value) ? 0 : 1);
  }
  close(fds[1]);
  double value = -1;
  if (pid < 0 || read(fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value))
    value = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 350;
  if (seconds < 1 || seconds > 3600 || steps < 1 || steps > 65535) {
    std::fprintf(stderr, "usage: player_fm_bench [SECONDS 1-3600] [STEPS 1-65535]\n");
    return 2;
  }
  const fs::path show = fs::canonical("/proc/self/exe").parent_path() / "demo-show";
  if (!fs::exists(show / "FMMUS.DRV") || !fs::exists(show / "TUNE0.IMF")) {
    std::fprintf(stderr, "no demo show with FMMUS.DRV and TUNE0.IMF in %s\n", show.c_str());
    return 1;
  }
  if (!host::dos::configure_drives("C=" + show.string())) return 1;

  // Each driver is loaded in a process of its own, as introplay loads one.
  const double fm = in_child([&] { return virtual_share("FMMUS.DRV", seconds); });
  const double demo = in_child([&] { return virtual_share("DEMOMUS.DRV", seconds); });
  if (fm < 0 || demo < 0) return 1;
  std::printf(
      "virtual clock, %d s of music: FMMUS.DRV %.3f %% of a core, DEMOMUS.DRV %.3f %% (driver's "
      "part %.3f %%)\n",
      seconds, fm * 100, demo * 100, (fm - demo) * 100);

  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  host::player_machine::VideoChoice sdl;
  sdl.video = host::player_machine::Video::kSdl;
  std::string error;
  if (!host::player_machine::start_frontend(sdl, error)) {
    std::fprintf(stderr, "no SDL front end: %s\n", error.c_str());
    return 1;
  }
  host::bios::set_video_mode(0x13);
  if (!start("FMMUS.DRV")) return 1;
  std::uint8_t target[768];
  for (int i = 0; i < 768; ++i) target[i] = static_cast<std::uint8_t>(i % 64);
  FRAME();
  bool all_within = true;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    if (!FADEON(0, 0, 0, static_cast<std::uint16_t>(steps), target)) {
      std::fprintf(stderr, "a key stopped the fade\n");
      return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = steps / wall;
    const double off = (rate / 70.0 - 1.0) * 100.0;
    all_within = all_within && off > -2.0 && off < 2.0;
    std::printf(
        "SDL dummy, fade %d: %d steps in %.4f s = %.3f steps/s (%+.3f %% from 70), %.2f %% of a "
        "core\n",
        r + 1, steps, wall, rate, off, (cpu_seconds() - c0) / wall * 100);
  }
  MUSIC_STOP();
  host::player_machine::stop_frontend();
  std::printf("%s: fades at 70 steps a second within 2 %%\n", all_within ? "PASS" : "FAIL");
  return all_within ? 0 : 1;
}
