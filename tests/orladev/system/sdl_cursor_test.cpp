// The gallery's cursor screen in the SDL window (SDL's dummy video driver,
// so no display is needed): a mouse motion event from the window
// moves the library's arrow, and the pattern under its old place comes back
// exactly.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/sdl.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/vga.h"
#include "orladev/system/mouse.h"
#include "orladev/system/mouse_cursor.h"
#include "tests/orladev/library_state.h"
#include "tools/gallery/cursor_demo.h"

namespace {

using Frame = std::vector<std::uint8_t>;

Frame frame() {
  return Frame(host::vga::frame_buffer(), host::vga::frame_buffer() + 320 * 200);
}

// The pattern with the arrow's hot spot at (x, y).
Frame expected(int x, int y) {
  Frame f(320 * 200);
  for (int py = 0; py < 200; ++py) {
    for (int px = 0; px < 320; ++px)
      f[static_cast<std::size_t>(py * 320 + px)] = gallery::cursor_pattern(px, py);
  }
  for (int iy = 0; iy < 16; ++iy) {
    for (int ix = 0; ix < 16; ++ix) {
      const std::uint8_t v = MOUSE_ARROW[static_cast<std::size_t>(iy * 16 + ix)];
      if (v == MOUSE_TRANSPARENT || x + ix >= 320 || y + iy >= 200) continue;
      f[static_cast<std::size_t>((y + iy) * 320 + x + ix)] = v;
    }
  }
  return f;
}

void push_motion(SDL_Window* window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = x;
  e.motion.y = y;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class SdlCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("HOSTDOS_ASPECT");
    std::string error;
    auto fe = host::make_sdl_frontend(error);
    if (!fe) GTEST_SKIP() << "no SDL window: " << error;
    // The window's front end on the virtual clock: its waits never sleep.
    host::set_frontend(std::move(fe));
    for (Uint32 id = 1; window_ == nullptr && id < 64; ++id) window_ = SDL_GetWindowFromID(id);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_ != nullptr) gallery::cursor_demo_stop();
    orladev_test::power_on();
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(SdlCursorTest, AMotionEventMovesTheArrowAndThePatternComesBack) {
  gallery::cursor_demo_start();
  EXPECT_TRUE(gallery::cursor_demo_step());
  EXPECT_EQ(frame(), expected(160, 100)) << "the arrow starts in the middle";
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  ASSERT_GT(w, 0);
  // The picture fills the window (4:3): window point -> pixel by the window's scale.
  const int wx = w * 40 / 320 + w / 640;
  const int wy = h * 150 / 200 + h / 400;
  push_motion(window_, wx, wy);
  for (int i = 0; i < 20 && MOUSE_X_TEMP == 160; ++i) EXPECT_TRUE(gallery::cursor_demo_step());
  EXPECT_EQ(MOUSE_X_TEMP, 40);
  EXPECT_EQ(MOUSE_Y_TEMP, 150);
  EXPECT_EQ(frame(), expected(40, 150)) << "drawn at the new place, the old one given back";
  int vx = 0;
  int vy = 0;
  host::mouse::position(vx, vy);
  EXPECT_EQ(vx, 80) << "the driver counts 640 across";
  EXPECT_EQ(vy, 150);
}

TEST_F(SdlCursorTest, EscapeEndsTheScreen) {
  gallery::cursor_demo_start();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(window_);
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  bool running = true;
  for (int i = 0; i < 20 && running; ++i) running = gallery::cursor_demo_step();
  EXPECT_FALSE(running);
}

}  // namespace
