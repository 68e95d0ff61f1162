// The sound-driver jump table, the queue hold, and the loader with a small
// driver of our own in the data form.
#include "orladev/system/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "orladev/system/timer.h"
#include "tests/orladev/library_state.h"
#include "tests/orladev/system/sound_driver_file.h"

namespace {

std::vector<int> queued;

int record_queue(int code) {
  queued.push_back(code);
  return 7;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    dir_ = std::filesystem::temp_directory_path() /
           ("orla_sound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(host::dos::configure_drives("C=" + dir_.string()));
    queued.clear();
    sound_driver_null();
  }
  void TearDown() override {
    timer_remove();
    SOUND_QUEUE_FLUSH();
    host::dos::reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes the driver as C:\NAME.
  void put_driver(const std::string& name, const std::vector<std::uint8_t>& image) {
    sound_test::write_file((dir_ / name).string(), image);
  }
  // Size in paragraphs of the block at `segment`, from its control block.
  static int block_paragraphs(std::uint16_t segment) {
    const std::uint8_t* mcb = host::dos::segment_pointer(static_cast<std::uint16_t>(segment - 1));
    return mcb[3] | (mcb[4] << 8);
  }

  std::filesystem::path dir_;
};

// Two sounds: 1 a beep, 2 a tone, noise, then a lower tone.
std::vector<sound_test::Sound> two_sounds() {
  return {{{880, 2}}, {{440, 3}, {SOUND_STEP_NOISE, 2}, {220, 1}}};
}

TEST_F(SoundTest, HeldCodesGoToTheDriverInOrderAtTheFlushNinthOnwardDropped) {
  SOUND_JUMP_TABLE[SOUND_ENTRY_QUEUE] = record_queue;
  EXPECT_EQ(SOUND_QUEUE(1), 7) << "the driver's result comes back";
  SOUND_QUEUE_HOLD();
  for (int code = 10; code < 20; ++code) EXPECT_EQ(SOUND_QUEUE(code), 0);
  EXPECT_EQ(queued, std::vector<int>({1}));
  SOUND_QUEUE_FLUSH();
  EXPECT_EQ(queued, std::vector<int>({1, 10, 11, 12, 13, 14, 15, 16, 17}));
  SOUND_QUEUE(3);
  EXPECT_EQ(queued.back(), 3) << "the hold is off after the flush";
  SOUND_QUEUE_FLUSH();
  EXPECT_EQ(queued.size(), 10u) << "an empty flush queues nothing";
}

TEST_F(SoundTest, InitWithoutSegmentOnlyMarksTheSystemInitialised) {
  SOUND_JUMP_TABLE[SOUND_ENTRY_QUEUE] = record_queue;
  SOUND_DRIVER_INIT(0);
  EXPECT_EQ(SOUND_INITIALIZED(), 255);
  EXPECT_EQ(SOUND_JUMP_TABLE[SOUND_ENTRY_QUEUE], record_queue);
}

TEST_F(SoundTest, NullDriverAndEmptyEntriesAreHarmless) {
  for (SoundEntry& entry : SOUND_JUMP_TABLE) entry = nullptr;
  EXPECT_EQ(SOUND_SYSTEM_SETUP(5), 0);
  EXPECT_EQ(SOUND_QUEUE(5), 0);
  EXPECT_EQ(sound_manager(), 0);
  sound_driver_null();
  for (SoundEntry entry : SOUND_JUMP_TABLE) EXPECT_EQ(entry, SOUND_DUMMY);
  EXPECT_EQ(SOUND_SYSTEM_SHUTDOWN(1), 0);
  EXPECT_EQ(SOUND_MAKE_NOISE(), 0);
}

TEST_F(SoundTest, LoadKeepsJustWhatTheDriverNeeds) {
  const auto image = sound_test::build_driver(two_sounds(), 300);
  put_driver("BEEP.SND", image);
  const std::uint16_t largest = host::dos::largest_free_block();
  const std::uint16_t segment = SOUND_DRIVER_LOAD("C:\\BEEP.SND");
  ASSERT_NE(segment, 0);
  // The last part starts where the image ends; it and 8 paragraphs more are kept.
  const int needed = static_cast<int>(image.size() / 16) + (300 + 15) / 16 + 8;
  EXPECT_EQ(block_paragraphs(segment), needed);
  // Relocated: the two segment words now name absolute segments.
  const std::uint8_t* loaded = host::dos::segment_pointer(segment);
  EXPECT_EQ(loaded[0x28] | (loaded[0x29] << 8), segment + 4);
  EXPECT_EQ(loaded[0x2A] | (loaded[0x2B] << 8), segment + static_cast<int>(image.size() / 16));

  SOUND_DRIVER_REMOVE(segment);
  EXPECT_EQ(host::dos::largest_free_block(), largest);
  for (SoundEntry entry : SOUND_JUMP_TABLE) EXPECT_EQ(entry, SOUND_DUMMY);
}

TEST_F(SoundTest, AnythingButADriverLoadsAsZeroAndKeepsNoMemory) {
  const auto good = sound_test::build_driver(two_sounds());
  struct Case {
    const char* what;
    std::size_t at;  // byte to change (SIZE_MAX: none)
    int value;
    std::size_t cut;  // keep this many bytes (0: all)
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const Case cases[] = {
      {"magic", 3, 'X', 0},
      {"version", 0x08, 2, 0},
      {"header cut short", kNone, 0, 0x20},
      {"tables cut short", kNone, 0, 0x48},
      {"entry segment past the end", 0x28, 0x40, 0},
      {"entry kind in the wrong slot", 0x32, 6, 0},        // entry 0 points at entry 1's record
      {"sound beyond the steps", 0x40 + 6 + 4 + 4, 3, 0},  // sound 2 (3 steps) from step 3 of 4
      {"last part past the end", 0x2A, 0x100, 0},
      {"step of no length", 0x40 + 6 + 4 + 4 * 2 + 4 + 2, 0, 0},
  };
  const std::uint16_t largest = host::dos::largest_free_block();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = good;
    if (c.at != kNone) sound_test::put(image, c.at, c.value);
    if (c.cut != 0) image.resize(c.cut);
    put_driver("BAD.SND", image);
    EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\BAD.SND"), 0);
    EXPECT_EQ(host::dos::largest_free_block(), largest);
  }
  // A driver whose block would be shrunk below its own image.
  std::vector<sound_test::Sound> many(12, sound_test::Sound{{440, 1}});
  auto cut = sound_test::build_driver(many, 0);
  ASSERT_GT(cut.size(), 8u * 16);
  sound_test::put(cut, 0x2A, 0);
  put_driver("CUT.SND", cut);
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\CUT.SND"), 0);
  std::filesystem::create_directories(dir_ / "DIR.SND");
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\DIR.SND"), 0) << "a directory";
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\NONE.SND"), 0) << "a missing file";
  EXPECT_EQ(SOUND_DRIVER_LOAD(nullptr), 0);
  put_driver("BIG.SND", std::vector<std::uint8_t>(SOUND_DRIVER_MAX_IMAGE + 16, 0));
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\BIG.SND"), 0) << "larger than a driver can be";
  EXPECT_EQ(host::dos::largest_free_block(), largest);
}

TEST_F(SoundTest, ShortMemoryLoadsNothing) {
  put_driver("BEEP.SND", sound_test::build_driver(two_sounds(), 0x4000));
  host::dos::configure_memory(8 * 1024);  // the image fits, its 16 KB of work space does not
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\BEEP.SND"), 0);
  host::dos::configure_memory(256);
  EXPECT_EQ(SOUND_DRIVER_LOAD("C:\\BEEP.SND"), 0);
  host::dos::configure_memory(64 * 1024);
  EXPECT_NE(SOUND_DRIVER_LOAD("C:\\BEEP.SND"), 0);
}

// The whole chain: the driver loaded and set up, the timer service calling
// its manager at 60 Hz and its noise routine while a noise step plays.
TEST_F(SoundTest, LoadedDriverPlaysItsSoundsOnTheTimerService) {
  put_driver("BEEP.SND", sound_test::build_driver(two_sounds()));
  const std::uint16_t segment = SOUND_DRIVER_LOAD("C:\\BEEP.SND");
  ASSERT_NE(segment, 0);
  SOUND_DRIVER_INIT(segment);
  EXPECT_EQ(SOUND_INITIALIZED(), 255);
  EXPECT_EQ(SOUND_SYSTEM_SETUP(0), 2) << "the driver's setup answers its number of sounds";
  EXPECT_EQ(SOUND_QUEUE(3), -1) << "no such sound";

  timer_install();
  TIMER_SET_SOUND_FLAG(1);
  EXPECT_EQ(SOUND_QUEUE(2), 0);
  EXPECT_EQ(sound_speaker(), 440);
  // One 60-Hz tick at a time: 440 Hz for 3 ticks, noise for 2, 220 Hz for 1.
  const int expected[] = {440, 440, -1, -1, 220, 0, 0};
  std::uint32_t noise_before = sound_noise_calls();
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    timer_wait_change(timer_read());
    EXPECT_EQ(sound_speaker(), expected[i]);
    EXPECT_EQ(TIMER_NOISE_ON.load(), expected[i] == -1 ? -1 : 0);
    const std::uint32_t noise = sound_noise_calls();
    if (i == 3 || i == 4) {
      EXPECT_EQ(noise - noise_before, 5u) << "every second interrupt while noise plays";
    } else {
      EXPECT_EQ(noise, noise_before);
    }
    noise_before = noise;
  }
  // Holding the queue during a scene, then letting it go.
  SOUND_QUEUE_HOLD();
  SOUND_QUEUE(1);
  EXPECT_EQ(sound_speaker(), 0);
  SOUND_QUEUE_FLUSH();
  EXPECT_EQ(sound_speaker(), 880);
  SOUND_QUEUE(0);
  EXPECT_EQ(sound_speaker(), 0);
  EXPECT_EQ(SOUND_SYSTEM_SHUTDOWN(0), 0);

  SOUND_DRIVER_REMOVE(segment);
  EXPECT_EQ(SOUND_QUEUE(1), 0);
  EXPECT_EQ(sound_speaker(), 0);
}

}  // namespace
