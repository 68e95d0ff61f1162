// Loading the music driver, its tick, and the whole program with a driver.
#include <dlfcn.h>

#include <fstream>

#include "tests/player/player_fixture.h"

namespace {

// The demo driver's exported state (player/drivers/demomus.c).
struct DemoMusicState {
  std::uint32_t init_calls, play_calls, stop_calls, interrupts;
  std::uint16_t tune, note, pitch, playing;
};

class Music : public PlayerTest {
 protected:
  // Puts the demo driver on drive C: as DEMOMUS.DRV.
  void copy_driver() {
    std::filesystem::copy_file(std::filesystem::path(KIT_BIN_DIR) / "DEMOMUS.DRV",
                               drive_c() / "DEMOMUS.DRV",
                               std::filesystem::copy_options::overwrite_existing);
  }
  DemoMusicState* driver_state() {
    void* lib = dlopen((drive_c() / "DEMOMUS.DRV").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return nullptr;
    auto* state = static_cast<DemoMusicState*>(dlsym(lib, "demomus_state"));
    dlclose(lib);
    return state;
  }
  void write_file(const char* name, const std::string& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary) << bytes;
  }
};

TEST_F(Music, FilesThatAreNoDriverLeaveTheStandInTick) {
  write_file("TEXT.DRV", "not a driver at all");
  write_file("FAKE.DRV", std::string("\x7f"
                                     "ELF") +
                             std::string(200, '\x01'));
  std::string big =
      "\x7f"
      "ELF";
  big.resize(20001, '\0');
  write_file("BIG.DRV", big);
  std::filesystem::create_directory(drive_c() / "DIR.DRV");
  for (const char* name : {"NONE.DRV", "TEXT.DRV", "FAKE.DRV", "BIG.DRV", "DIR.DRV", ""}) {
    std::strcpy(MUSICNAME, name);
    INITMUSIC();
    EXPECT_EQ(MUSICINSTALLED, 0) << name;
    EXPECT_STRNE(MUSIC_REFUSAL, "") << name;
    EXPECT_TRUE(host::player_machine::timer_hooked()) << name;
    VBLCOUNT = 0;
    FRAME();
    EXPECT_EQ(VBLCOUNT.load(), 1) << name;
    MUSIC_STOP();
  }
  EXPECT_STREQ(MUSIC_REFUSAL, "cannot be opened");
}

TEST_F(Music, TheDemoDriverTicksSeventyTimesASecondUntilItStops) {
  copy_driver();
  std::strcpy(MUSICNAME, "demomus.drv");  // DOS names match in any case
  INITMUSIC();
  ASSERT_EQ(MUSICINSTALLED, 0xFFFF) << MUSIC_REFUSAL;
  DemoMusicState* state = driver_state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->init_calls, 1u);
  MUSIC_PLAY(2);
  EXPECT_EQ(state->tune, 2);
  const host::Micros start = host::clock().now();
  for (int i = 0; i < 70; ++i) FRAME();
  EXPECT_EQ(VBLCOUNT.load(), 70);
  EXPECT_EQ(state->interrupts, 70u);
  EXPECT_NEAR(static_cast<double>(host::clock().now() - start), 1e6, 1e6 / 70 + 1);
  EXPECT_NE(state->note, 0);
  MUSIC_STOP();
  MUSIC_STOP();
  EXPECT_EQ(state->stop_calls, 1u);
  EXPECT_EQ(MUSICINSTALLED, 0);
  EXPECT_FALSE(host::player_machine::timer_hooked());
}

TEST_F(Music, AHeldKeyEndsTheShowWithTheDriverStopped) {
  copy_driver();
  write_file("SHOW.TXT", "A.IMS FADEIN 1 -P 5\r\nB.IMS FADEIN 1\r\n");
  static int loads = 0;
  loads = 0;
  PICTURE_ROUTINES.loadims = [](const char*, const RP_STRUC&, std::uint8_t*) -> std::uint8_t* {
    ++loads;
    static std::uint8_t palette[768];
    return palette;
  };
  // Space goes down half a second in and is held (its break comes 100 ms later).
  headless_->key_at(500000, 0x3920);
  const std::string text = " SHOW.TXT DEMOMUS.DRV 1";
  std::uint8_t tail[129];
  tail[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(tail + 1, text.data(), text.size());
  tail[1 + text.size()] = 0x0D;
  int code = -1;
  try {
    START(tail);
  } catch (const ProgramEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(loads, 1);
  DemoMusicState* state = driver_state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->play_calls, 1u);
  EXPECT_EQ(state->tune, 1);
  EXPECT_EQ(state->stop_calls, 1u);
  EXPECT_LT(host::clock().now(), 700000u);
  EXPECT_EQ(host::bios::video_mode(), 3);
}

TEST_F(Music, LeaveModePlusKeepsTheLastPicture) {
  write_file("SHOW.TXT", "\r\n");
  const std::string text = " SHOW.TXT NONE.DRV 0+";
  std::uint8_t tail[129];
  tail[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(tail + 1, text.data(), text.size());
  tail[1 + text.size()] = 0x0D;
  EXPECT_THROW(START(tail), ProgramEnded);
  EXPECT_EQ(host::bios::video_mode(), 0x13);
}

}  // namespace
