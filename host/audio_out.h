// Sound out through SDL audio, for the front ends on the real clock (window
// and terminal). The machine's frames (16-bit stereo at kAudioRate) are
// queued on SDL's default device, which converts them to what the device
// takes. Without a device the program runs on, silent, after one line on
// standard error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// How frames join the device's queue. The machine makes sound in bursts, one
// per timer interrupt: when the queue has run dry (at the start, or after a
// stall) a lead of silence goes first, so that the next burst arrives before
// the device needs it; a queue beyond the limit (the device plays slower than
// the clock runs) drops the burst, so that the delay stays bounded.
struct AudioQueuePlan {
  std::size_t silence_before = 0;  // frames of silence to queue first
  bool drop = false;               // leave the burst out
};
inline constexpr std::size_t kAudioLeadFrames = 2400;  // 50 ms
inline constexpr std::size_t kAudioMaxQueued = 14400;  // 300 ms
AudioQueuePlan plan_audio_queue(std::size_t queued_frames, std::size_t incoming_frames);

class SdlAudioOut {
 public:
  SdlAudioOut() = default;
  SdlAudioOut(const SdlAudioOut&) = delete;
  SdlAudioOut& operator=(const SdlAudioOut&) = delete;
  ~SdlAudioOut() { close(); }

  // Opens the device (once; later calls tell whether it is open). On failure
  // one line goes to standard error and every later frame is dropped.
  bool open();
  // Queues frames, opening the device first if nothing tried yet.
  void play(const std::int16_t* frames, std::size_t count);
  // Frames waiting in the device's queue.
  std::size_t queued_frames() const;
  // Closes the device and SDL's audio for good: later frames are dropped.
  // Safe to call twice.
  void close();

 private:
  bool tried_ = false;
  bool subsystem_up_ = false;
  std::uint32_t device_ = 0;
};

}  // namespace host
