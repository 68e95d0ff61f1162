// Measures the player's fade rate in real time through the SDL front end.
//   player_fade_timing [STEPS] [RUNS]     (defaults: 350 steps, 3 runs)
// Without a display, SDL's offscreen driver is used (SDL_VIDEODRIVER=offscreen).
// Prints the steps per second of each run and their mean; the target is 70.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/bios.h"
#include "host/player_machine.h"
#include "player/palette.h"
#include "player/services.h"

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 350;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (steps < 1 || steps > 65535 || runs < 1) {
    std::fprintf(stderr, "usage: player_fade_timing [STEPS 1-65535] [RUNS]\n");
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  host::player_machine::VideoChoice choice;
  choice.video = host::player_machine::Video::kSdl;
  std::string error;
  if (!host::player_machine::start_frontend(choice, error)) {
    std::fprintf(stderr, "no SDL front end: %s\n", error.c_str());
    return 1;
  }
  host::bios::set_video_mode(0x13);
  host::player_machine::hook_timer(MUSIC_VBL, 70);
  std::uint8_t target[768];
  for (int i = 0; i < 768; ++i) target[i] = static_cast<std::uint8_t>(i % 64);
  FRAME();  // start on a tick
  double sum = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!FADEON(0, 0, 0, static_cast<std::uint16_t>(steps), target)) {
      std::fprintf(stderr, "a key stopped the fade\n");
      return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = steps / seconds;
    sum += rate;
    std::printf("run %d: %d steps in %.4f s = %.3f steps/s (%+.3f %% from 70)\n", r + 1, steps,
                seconds, rate, (rate / 70.0 - 1.0) * 100.0);
  }
  const double mean = sum / runs;
  std::printf("mean: %.3f steps/s (%+.3f %% from 70)\n", mean, (mean / 70.0 - 1.0) * 100.0);
  host::player_machine::unhook_timer();
  host::player_machine::stop_frontend();
  return 0;
}
