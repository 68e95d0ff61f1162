// A fresh machine for every player test: virtual clock, headless front end,
// colour text mode, all keys up, no timer, and the player's globals at their
// start values. Ends of the program throw ProgramEnded instead of exiting.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "player/music.h"
#include "player/palette.h"
#include "player/problems.h"
#include "player/script.h"
#include "player/services.h"
#include "tests/host/headless_machine.h"

struct ProgramEnded {
  int code;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ = host_test::power_on_headless();
    host::player_machine::reset();  // and the game port
    RESET_SERVICES();
    RESET_SCRIPT_STATE();
    MUSIC_STOP();
    VBLCOUNT = 0;
    saved_routines_ = PICTURE_ROUTINES;
    SET_PLAYER_EXIT_HOOK([](int code) { throw ProgramEnded{code}; });
  }

  void TearDown() override {
    MUSIC_STOP();
    PICTURE_ROUTINES = saved_routines_;
    SET_PLAYER_EXIT_HOOK(nullptr);
    RESET_SERVICES();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A scratch directory mapped as drive C:, the current directory.
  const std::filesystem::path& drive_c() {
    if (dir_.empty()) {
      dir_ = std::filesystem::temp_directory_path() /
             ("player_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
      EXPECT_TRUE(host::dos::configure_drives("C=" + dir_.string()));
    }
    return dir_;
  }

  // Puts `text` into SCRIPT as if it had been read from a file.
  static void set_script(const std::string& text) {
    ASSERT_LT(text.size(), static_cast<std::size_t>(kScriptBytes));
    std::memcpy(SCRIPT, text.data(), text.size());
    SCRIPT_LENGTH = static_cast<std::uint16_t>(text.size());
  }

  static void start_tick() { host::player_machine::hook_timer(MUSIC_VBL, 70); }

  // What the DAC holds, as 768 bytes.
  static std::uint8_t dac_component(int entry, int component) {
    return host::vga::dac()[entry][component];
  }

  host::HeadlessFrontEnd* headless_ = nullptr;
  std::filesystem::path dir_;
  PictureRoutines saved_routines_{};
};
