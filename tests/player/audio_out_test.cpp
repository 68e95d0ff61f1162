// Sound out through SDL audio: how bursts join the device's queue, SDL's
// dummy device, and a machine without one (in one line, with the sound
// library's own error lines kept off the screen).
#include "host/audio_out.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// ALSA's library writes its own error lines on standard error whenever a
// device does not open (a machine without a sound card gets about ten of
// them). A configuration whose default device is of a kind ALSA does not
// have fails the same way on any machine.
TEST_F(AudioDriverEnv, AnAlsaDeviceThatDoesNotOpenGivesOneLineOnly) {
  use("alsa");
  const std::filesystem::path conf =
      std::filesystem::path(testing::TempDir()) / "asound-nowhere.conf";
  std::ofstream(conf) << "pcm.!default { type kit_no_such_kind }\n"
                         "ctl.!default { type kit_no_such_kind }\n";
  const char* old = std::getenv("ALSA_CONFIG_PATH");
  const std::string old_value = old != nullptr ? old : "";
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  host::SdlAudioOut out;
  std::vector<std::int16_t> burst(686 * 2, 1000);
  testing::internal::CaptureStderr();
  out.play(burst.data(), 686);
  out.play(burst.data(), 686);
  const std::string said = testing::internal::GetCapturedStderr();
  if (old != nullptr) {
    setenv("ALSA_CONFIG_PATH", old_value.c_str(), 1);
  } else {
    unsetenv("ALSA_CONFIG_PATH");
  }
  std::filesystem::remove(conf);
  if (said.empty() && out.open()) GTEST_SKIP() << "this SDL opened a device all the same";
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("introplay: no sound (", 0), 0u) << said;
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
}

}  // namespace
