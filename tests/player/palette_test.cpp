// Palette writes, the fade step arithmetic and the tick waits.
#include <array>

#include "tests/player/player_fixture.h"

namespace {

using Palette = std::array<std::uint8_t, 768>;

Palette flat(std::uint8_t v) {
  Palette p;
  p.fill(v);
  return p;
}

class FadeTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    start_tick();
  }
};

// A timer that also presses a key (scan code `code`) at tick `at`.
std::uint16_t g_press_at = 0;
void tick_then_press() {
  MUSIC_VBL();
  if (VBLCOUNT.load() == g_press_at) host::keyboard::push_scan(0x1E);
}

TEST_F(FadeTest, SetPaletteShiftsToTheDacAndKeepsACopy) {
  Palette p{};
  p[0] = 255;
  p[1] = 3;
  p[2] = 128;
  p[767] = 4;
  SETPALETTE(p.data());
  EXPECT_EQ(dac_component(0, 0), 63);
  EXPECT_EQ(dac_component(0, 1), 0);
  EXPECT_EQ(dac_component(0, 2), 32);
  EXPECT_EQ(dac_component(255, 2), 1);
  EXPECT_EQ(TEMPPAL[2], 128);
  Palette back{};
  GETPALETTE(back.data());
  EXPECT_EQ(back[0], 63);
  EXPECT_EQ(back[2], 32);
  EXPECT_EQ(back[767], 1);
}

TEST_F(FadeTest, OneStepFadeInSetsTheFlatColourAndWaitsOneTick) {
  const Palette target = flat(10);
  ASSERT_TRUE(FADEON(255, 255, 255, 1, target.data()));
  EXPECT_EQ(VBLCOUNT.load(), 1);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(TEMPPAL[i], 252) << i;  // 255 -> 252
  EXPECT_EQ(dac_component(17, 1), 63);
  // A colour of 3 becomes 0.
  ASSERT_TRUE(FADEON(3, 3, 3, 1, target.data()));
  EXPECT_EQ(dac_component(17, 1), 0);
}

TEST_F(FadeTest, SeventyStepFadeFromBlackEndsOneStepShort) {
  const Palette target = flat(63);
  const host::Micros start = host::clock().now();
  ASSERT_TRUE(FADEON(0, 0, 0, 70, target.data()));
  EXPECT_EQ(VBLCOUNT.load(), 70);
  EXPECT_EQ(TEMPPAL[0], 248);  // 252 * 69 / 70
  EXPECT_EQ(dac_component(0, 0), 62);
  EXPECT_EQ(dac_component(255, 2), 62);
  // 70 ticks of virtual time: one second, give or take the first tick's phase.
  EXPECT_NEAR(static_cast<double>(host::clock().now() - start), 1e6, 1e6 / 70 + 1);
}

TEST_F(FadeTest, TwoStepFadesEndHalfWayInBothDirections) {
  Palette target{};
  target[0] = 63;  // above the fade colour
  target[1] = 0;   // below it
  target[2] = 20;
  ASSERT_TRUE(FADEON(0, 0, 0, 2, target.data()));
  EXPECT_EQ(TEMPPAL[0], 126);  // 0 + 252 / 2
  ASSERT_TRUE(FADEON(255, 255, 255, 2, target.data()));
  EXPECT_EQ(TEMPPAL[1], 126);  // 0 + (252 - 0) * 1 / 2
  EXPECT_EQ(TEMPPAL[2], 80 + (252 - 80) / 2);
  EXPECT_EQ(dac_component(0, 0), 63);  // 252 + 0
}

TEST_F(FadeTest, FadeOutShowsTheSourceFirstAndStopsShortOfTheColour) {
  Palette source{};
  source[0] = 63;
  source[1] = 1;
  ASSERT_TRUE(FADEOFF(source.data(), 0, 0, 0, 1));
  EXPECT_EQ(VBLCOUNT.load(), 1);
  EXPECT_EQ(dac_component(0, 0), 63);  // unchanged source, once, after a tick
  ASSERT_TRUE(FADEOFF(source.data(), 0, 0, 0, 4));
  EXPECT_EQ(TEMPPAL[0], 63);  // 252 * 1 / 4
  EXPECT_EQ(TEMPPAL[1], 1);   // 4 * 1 / 4
  ASSERT_TRUE(FADEOFF(source.data(), 0, 255, 0, 4));
  EXPECT_EQ(TEMPPAL[1], 4 + (252 - 4) * 3 / 4);  // towards a brighter colour, rounded down
}

TEST_F(FadeTest, ZeroStepsPutTheEndStateUpAtOnceWithoutWaiting) {
  Palette target = flat(40);
  ASSERT_TRUE(FADEON(255, 0, 0, 0, target.data()));
  EXPECT_EQ(VBLCOUNT.load(), 0);
  EXPECT_EQ(dac_component(5, 0), 40);
  ASSERT_TRUE(FADEOFF(target.data(), 255, 0, 0, 0));
  EXPECT_EQ(VBLCOUNT.load(), 0);
  EXPECT_EQ(dac_component(5, 0), 63);
  EXPECT_EQ(dac_component(5, 1), 0);
}

TEST_F(FadeTest, KeyHeldBeforeTheFade) {
  Palette target = flat(40);
  SETPALETTE(flat(100).data());
  KEYINT(0x1E);
  EXPECT_FALSE(FADEON(255, 255, 255, 10, target.data()));
  EXPECT_EQ(VBLCOUNT.load(), 0);       // no wait
  EXPECT_EQ(dac_component(9, 0), 63);  // the flat colour went up first
  SETPALETTE(flat(100).data());
  EXPECT_FALSE(FADEOFF(target.data(), 0, 0, 0, 10));
  EXPECT_EQ(dac_component(9, 0), 25);  // nothing written
}

TEST_F(FadeTest, KeyPressedDuringTheFadeStopsItAtTheLastWrittenStep) {
  INSTALL_KEY();
  host::player_machine::hook_timer(tick_then_press, 70);
  g_press_at = 5;
  const Palette target = flat(63);
  EXPECT_FALSE(FADEON(0, 0, 0, 70, target.data()));
  EXPECT_EQ(VBLCOUNT.load(), 5);
  // Steps k = 0..4 were written; step 5 was computed but not shown.
  EXPECT_EQ(dac_component(0, 0), (252 * 4 / 70) >> 2);
}

TEST_F(FadeTest, FrameWaitsForTheNextTickAndSurvivesTheWrap) {
  VBLCOUNT = 65535;
  FRAME();
  EXPECT_EQ(VBLCOUNT.load(), 0);
  FRAME();
  EXPECT_EQ(VBLCOUNT.load(), 1);
}

TEST_F(FadeTest, TheTickRunsAtSeventyASecondOfVirtualTime) {
  const host::Micros start = host::clock().now();
  for (int i = 0; i < 140; ++i) FRAME();
  EXPECT_EQ(VBLCOUNT.load(), 140);
  EXPECT_LE(host::clock().now() - start, 2000000u);
  EXPECT_GT(host::clock().now() - start, 1985000u);
}

}  // namespace
