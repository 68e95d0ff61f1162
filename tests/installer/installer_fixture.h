// The installer on a headless machine: drive A: is a floppy folder, C: a
// hard-disk folder, both fresh for every test; the installer's state is back
// at its load values.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "installer/insopt.h"
#include "installer/install.h"
#include "orladev/orladev.h"
#include "tests/orladev/library_state.h"

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ = orladev_test::power_on();
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("installer_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(floppy());
    std::filesystem::create_directories(hard_disk() / "GAME");
    const std::string drive_map = "A=" + floppy().string() + ";C=" + hard_disk().string();
    ASSERT_TRUE(host::dos::configure_drives(drive_map));
    start_on(0);
    reset_state();
  }

  void TearDown() override {
    MOUSE_INIT(0, 3);
    host::dos::reset();
    std::filesystem::remove_all(root_);
  }

  static void reset_state() {
    drive = 0;
    cwd[0] = '\0';
    std::strcpy(run_path, "");
    std::strcpy(target_path, ".");
    std::strcpy(default_target_path, "C:\\KVX\\VRACE");
    game_detected = -1;
    readme_txt = 0;
    source_drive = 'A';
    just_installed = 0;
    previous_option = 0;
    installnum = 0;
    doneconfig = 0;
  }

  // Makes drive 0 (A:) or 2 (C:) current, at its root or in `dir`.
  void start_on(int drive_number, const char* dir = "\\") {
    ASSERT_TRUE(host::dos::set_current_drive(drive_number));
    ASSERT_TRUE(host::dos::change_directory(dir));
  }

  std::filesystem::path floppy() const { return root_ / "floppy"; }
  std::filesystem::path hard_disk() const { return root_ / "hard"; }

  static void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // `lines` numbered lines, each ended by CR LF unless `last_ends` is false.
  static std::string numbered_lines(int lines, bool last_ends = true) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
      text += "line " + std::to_string(i);
      if (i < lines || last_ends) text += "\r\n";
    }
    return text;
  }

  static void push_keys(int count, host::keyboard::KeyWord key = 0x3920 /* Space */) {
    for (int i = 0; i < count; ++i) host::keyboard::push_key(key);
  }

  // Runs `action` at the first moment the program waits for input with
  // nothing scripted, then lets it go on.
  void on_first_wait(std::function<void()> action) {
    headless_->set_idle_timeout(1000000);
    headless_->set_idle_handler(std::move(action));
  }

  // Answers every wait for input in turn: the screen is kept, then the next
  // key goes in. A wait with no key left is answered with Escape and counted.
  void answer_waits(std::vector<host::keyboard::KeyWord> keys) {
    answer_keys_ = std::move(keys);
    next_answer_ = 0;
    unanswered_ = 0;
    screens_.clear();
    headless_->set_idle_timeout(1000000);
    headless_->set_idle_handler([this] {
      screens_.push_back(screen_text());
      if (next_answer_ < answer_keys_.size()) {
        host::keyboard::push_key(answer_keys_[next_answer_++]);
      } else {
        ++unanswered_;
        host::keyboard::push_key(0x011B);
      }
    });
  }
  // Whether the screen of wait `wait` (any wait: npos) showed `text`.
  bool shown(std::size_t wait, const std::string& text) const {
    for (std::size_t i = 0; i < screens_.size(); ++i) {
      if ((wait == std::string::npos || wait == i) && screens_[i].find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  bool any_screen_shows(const std::string& text) const { return shown(std::string::npos, text); }
  static std::string screen_text() {
    std::string s;
    for (int y = 0; y < 25; ++y) s += row(y) + "\n";
    return s;
  }

  static std::string row(int y) {
    std::string s;
    for (int x = 0; x < 80; ++x) s += static_cast<char>(screen[(y * 80 + x) * 2]);
    return s;
  }
  static std::uint8_t attr(int x, int y) { return screen[(y * 80 + x) * 2 + 1]; }
  static std::uint8_t ch(int x, int y) { return screen[(y * 80 + x) * 2]; }
  static std::string page() { return std::string(reinterpret_cast<char*>(screen), 4000); }

  host::HeadlessFrontEnd* headless_ = nullptr;
  std::filesystem::path root_;
  std::vector<host::keyboard::KeyWord> answer_keys_;
  std::size_t next_answer_ = 0;
  std::vector<std::string> screens_;  // the screen at each answered wait
  int unanswered_ = 0;
};
