// The SDL front end on SDL's dummy video driver: key events become make and
// break scan codes, and closing the window holds a key down.
#include <SDL.h>

#include <cstdlib>

#include "host/frontend/sdl.h"
#include "tests/player/player_fixture.h"

namespace {

class SdlFrontEnd : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto fe = host::make_sdl_frontend(error);
    if (!fe) GTEST_SKIP() << "SDL cannot start here: " << error;
    host::set_frontend(std::move(fe));
    host::bios::set_video_mode(0x13);
    INSTALL_KEY();
  }
  void TearDown() override {
    host::frontend().shutdown();
    PlayerTest::TearDown();
  }
  static void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  static void pump() { host::frontend().pump(host::clock().now() + 1000); }
};

TEST_F(SdlFrontEnd, KeyEventsReachTheKeyTable) {
  key(SDL_SCANCODE_A, true);
  pump();
  EXPECT_EQ(KEYBOARD[0x1E], 0);
  EXPECT_FALSE(KBHIT());
  key(SDL_SCANCODE_A, false);
  pump();
  EXPECT_TRUE(KBHIT());
  key(SDL_SCANCODE_UP, true);  // the separate cursor block: E0h 48h
  pump();
  EXPECT_EQ(KEYBOARD[128 + 0x48], 0);
  EXPECT_EQ(KEYBOARD[0x48], 0xFF);
  EXPECT_TRUE(KBHIT());
  key(SDL_SCANCODE_KP_8, true);  // keypad 8: 48h
  pump();
  EXPECT_FALSE(KBHIT());
}

TEST_F(SdlFrontEnd, ClosingTheWindowHoldsAKey) {
  host::frontend().present();
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  pump();
  EXPECT_FALSE(KBHIT());
  pump();
  EXPECT_FALSE(KBHIT());  // and it stays down
}

}  // namespace
