// Measures the player's fade rate in real time through the SDL front end.
//   player_fade_timing [STEPS] [RUNS] [--music] [--pulse]
//     (defaults: 350 steps, 3 runs, the stand-in tick and no sound)
//   --music  the fades run on the FM driver's tick while it plays the demo
//            show's tune (FMMUS.DRV and TUNE0.IMF from the build's demo-show
//            folder) through SDL audio
//   --pulse  as --music, with the sound going to a PulseAudio server of the
//            benchmark's own (a null sink) whose monitor is recorded, to show
//            that the sound arrived
// Without a display, SDL's offscreen driver is used (SDL_VIDEODRIVER=offscreen).
// Prints the steps per second of each run and their mean; the target is 70
// within 2 %.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/bios.h"
#include "host/dos.h"
#include "host/player_machine.h"
#include "player/music.h"
#include "player/palette.h"
#include "player/script.h"
#include "player/services.h"
#include "tests/player/pulse_server.h"

namespace {

// Seconds of the recording, and of it those louder than a whisper (in 10 ms pieces).
void report_recording(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kPiece = pulse_test::kRate / 100;
  const std::size_t frames = samples.size() / 2;
  std::size_t sounding = 0;
  for (std::size_t at = 0; at + kPiece <= frames; at += kPiece) {
    double energy = 0;
    for (std::size_t i = 2 * at; i < 2 * (at + kPiece); ++i) {
      energy += static_cast<double>(samples[i]) * samples[i];
    }
    if (std::sqrt(energy / (2.0 * kPiece)) > 100) ++sounding;
  }
  std::printf("sound at the server: %.2f s recorded, %.2f s of it sounding\n",
              static_cast<double>(frames) / pulse_test::kRate,
              static_cast<double>(sounding * kPiece) / pulse_test::kRate);
}

}  // namespace

int main(int argc, char** argv) {
  int steps = 350;
  int runs = 3;
  bool music = false;
  bool pulse = false;
  int numbers = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--music") == 0) {
      music = true;
    } else if (std::strcmp(argv[i], "--pulse") == 0) {
      music = pulse = true;
    } else if (numbers == 0) {
      steps = std::atoi(argv[i]);
      ++numbers;
    } else {
      runs = std::atoi(argv[i]);
      ++numbers;
    }
  }
  if (steps < 1 || steps > 65535 || runs < 1) {
    std::fprintf(stderr, "usage: player_fade_timing [STEPS 1-65535] [RUNS] [--music] [--pulse]\n");
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  pulse_test::NullSinkServer server;
  pulse_test::MonitorRecorder recorder;
  if (pulse) {
    std::string why;
    if (!server.start(why) || !recorder.start(server, why)) {
      std::fprintf(stderr, "no PulseAudio server of our own: %s\n", why.c_str());
      return 1;
    }
    for (const auto& [name, value] : server.client_environment()) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }
  if (music && !host::dos::configure_drives("C=" KIT_BIN_DIR "/demo-show")) {
    std::fprintf(stderr, "no demo show in %s/demo-show (ninja demo_show)\n", KIT_BIN_DIR);
    return 1;
  }
  host::player_machine::VideoChoice choice;
  choice.video = host::player_machine::Video::kSdl;
  std::string error;
  if (!host::player_machine::start_frontend(choice, error)) {
    std::fprintf(stderr, "no SDL front end: %s\n", error.c_str());
    return 1;
  }
  host::bios::set_video_mode(0x13);
  if (music) {
    std::strcpy(MUSICNAME, "FMMUS.DRV");
    INITMUSIC();
    if (MUSICINSTALLED == 0) {
      std::fprintf(stderr, "FMMUS.DRV did not load: %s\n", MUSIC_REFUSAL);
      return 1;
    }
    MUSIC_PLAY(0);
  } else {
    host::player_machine::hook_timer(MUSIC_VBL, 70);
  }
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
  std::printf("mean: %.3f steps/s (%+.3f %% from 70)%s\n", mean, (mean / 70.0 - 1.0) * 100.0,
              music ? (pulse ? ", FM tune to PulseAudio" : ", FM tune through SDL audio") : "");
  if (music) {
    MUSIC_STOP();
  } else {
    host::player_machine::unhook_timer();
  }
  host::player_machine::stop_frontend();
  if (pulse) report_recording(recorder.stop());
  return 0;
}
