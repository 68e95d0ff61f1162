// Sound out through SDL audio: how bursts join the device's queue, SDL's
// dummy device, and a machine without one.
#include "host/audio_out.h"

#include <cstdlib>
#include <string>

#include "tests/player/player_fixture.h"

namespace {

TEST(AudioQueue, LeadsWithSilenceWhenDryAndDropsBeyondTheLimit) {
  struct Case {
    std::size_t queued, incoming, silence;
    bool drop;
  };
  const Case cases[] = {
      {0, 686, host::kAudioLeadFrames, false},  // first burst, or the queue ran dry
      {1, 686, 0, false},
      {5000, 686, 0, false},
      {host::kAudioMaxQueued - 686, 686, 0, false},  // exactly full
      {host::kAudioMaxQueued - 685, 686, 0, true},
      {host::kAudioMaxQueued * 4, 1, 0, true},
  };
  for (const Case& c : cases) {
    const host::AudioQueuePlan plan = host::plan_audio_queue(c.queued, c.incoming);
    EXPECT_EQ(plan.silence_before, c.silence) << c.queued << " + " << c.incoming;
    EXPECT_EQ(plan.drop, c.drop) << c.queued << " + " << c.incoming;
  }
}

// Sets SDL_AUDIODRIVER for one test and puts the old value back.
class AudioDriverEnv : public ::testing::Test {
 protected:
  void use(const char* driver) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("SDL_AUDIODRIVER", driver, 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(AudioDriverEnv, TheDummyDeviceTakesBurstsUpToTheLimit) {
  use("dummy");
  host::SdlAudioOut out;
  if (!out.open()) GTEST_SKIP() << "SDL has no dummy audio here";
  std::vector<std::int16_t> burst(686 * 2, 1000);
  for (int i = 0; i < 100; ++i) {
    out.play(burst.data(), 686);
    EXPECT_LE(out.queued_frames(), host::kAudioMaxQueued + host::kAudioLeadFrames);
  }
  EXPECT_GT(out.queued_frames(), 0u);
  out.close();
  out.close();
  EXPECT_EQ(out.queued_frames(), 0u);
  out.play(burst.data(), 686);  // closed for good
  EXPECT_EQ(out.queued_frames(), 0u);
}

TEST_F(AudioDriverEnv, WithoutADeviceTheSoundIsDroppedAfterOneLine) {
  use("no-such-audio-driver");
  host::SdlAudioOut out;
  std::vector<std::int16_t> burst(686 * 2, 1000);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) out.play(burst.data(), 686);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("no sound"), std::string::npos) << said;
  EXPECT_FALSE(out.open());
  EXPECT_EQ(out.queued_frames(), 0u);
}

}  // namespace
