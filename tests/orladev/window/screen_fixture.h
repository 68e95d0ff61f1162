// A freshly booted 80x25 colour machine on the virtual clock, headless, with
// the text screen set up as the installers set it up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "orladev/system/cursor.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"
#include "tests/orladev/library_state.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ = orladev_test::power_on();
    screen_init(3);
  }
  void TearDown() override { MOUSE_INIT(0, 3); }

  host::HeadlessFrontEnd* headless_ = nullptr;  // the machine's front end (owned by the host)

  static std::uint8_t ch(int x, int y) { return screen[(y * 80 + x) * 2]; }
  static std::uint8_t attr(int x, int y) { return screen[(y * 80 + x) * 2 + 1]; }
  // Characters of a row from x, count cells.
  static std::string text(int x, int y, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(ch(x + i, y));
    return s;
  }
  // The whole text segment the screen lies in.
  static std::vector<std::uint8_t> segment() {
    return std::vector<std::uint8_t>(screen, screen + host::bios::kTextSegmentBytes);
  }
  // Byte offsets where two segment images differ.
  static std::vector<int> changed(const std::vector<std::uint8_t>& a,
                                  const std::vector<std::uint8_t>& b) {
    std::vector<int> out;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) out.push_back(static_cast<int>(i));
    }
    return out;
  }
  // Fills the visible page with a pattern that differs per cell.
  static void fill_pattern() {
    for (int y = 0; y < screen_max_y; ++y) {
      for (int x = 0; x < 80; ++x) {
        screen[(y * 80 + x) * 2] = static_cast<std::uint8_t>('A' + (x + y) % 26);
        screen[(y * 80 + x) * 2 + 1] = static_cast<std::uint8_t>((x * 7 + y) & 0x7F);
      }
    }
  }
};
