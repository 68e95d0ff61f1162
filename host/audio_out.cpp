#include "host/audio_out.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontend.h"
#include "host/printable.h"

namespace host {
namespace {
constexpr std::size_t kFrameBytes = 4;  // left and right, 16 bits each

// ALSA's library prints its own error lines on standard error (about a dozen
// while SDL looks for a device on a machine without a sound card, and more
// on an underrun) over the terminal's picture. SDL loads the same library,
// so its handler silences them; the line below says what matters.
void quiet_alsa_error(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                      const char* /*fmt*/, ...) {}

// SDL's reason for a failure as one line: some of its back ends end the
// message with a line break of their own.
std::string sdl_reason() {
  std::string_view reason = SDL_GetError();
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.remove_suffix(1);
  return printable(reason);
}
}  // namespace

AudioQueuePlan plan_audio_queue(std::size_t queued_frames, std::size_t incoming_frames) {
  AudioQueuePlan plan;
  if (queued_frames == 0) plan.silence_before = kAudioLeadFrames;
  if (queued_frames + incoming_frames > kAudioMaxQueued) plan.drop = true;
  return plan;
}

bool SdlAudioOut::open() {
  if (tried_) return device_ != 0;
  tried_ = true;
  snd_lib_error_set_handler(quiet_alsa_error);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "introplay: no sound (%s)\n", sdl_reason().c_str());
    return false;
  }
  subsystem_up_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    std::fprintf(stderr, "introplay: no sound (%s)\n", sdl_reason().c_str());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up_ = false;
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOut::play(const std::int16_t* frames, std::size_t count) {
  if (count == 0 || !open()) return;
  const AudioQueuePlan plan = plan_audio_queue(queued_frames(), count);
  if (plan.drop) return;
  if (plan.silence_before > 0) {
    const std::vector<std::int16_t> silence(plan.silence_before * 2, 0);
    SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(plan.silence_before * kFrameBytes));
  }
  SDL_QueueAudio(device_, frames, static_cast<Uint32>(count * kFrameBytes));
}

std::size_t SdlAudioOut::queued_frames() const {
  return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / kFrameBytes : 0;
}

void SdlAudioOut::close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_up_ = false;
}

}  // namespace host
