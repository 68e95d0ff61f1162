// The line loop: which pictures a script plays, in which order, and how it ends.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/player/player_fixture.h"

namespace {

struct Calls {
  std::vector<std::string> reads;                 // READ_FILE names
  std::vector<std::pair<std::string, int>> flis;  // DRAW_FLI name and mode
  std::vector<std::string> imploded;              // LOADIMS names
  std::vector<std::string> missing;               // names that cannot be read
};
Calls g_calls;

constexpr std::uint32_t kPaletteOffset = 100;

std::uint16_t fake_read(const char* name, std::uint8_t* destination, std::uint16_t& bytes) {
  g_calls.reads.emplace_back(name);
  for (const std::string& m : g_calls.missing) {
    if (m == name) return 0;
  }
  std::memset(destination + kPaletteOffset, 252, 768);  // 0-255 scale
  bytes = 2000;
  return 0xFFFF;
}

std::uint32_t fake_iff(const std::uint8_t*, std::uint32_t, const RP_STRUC& screen) {
  EXPECT_EQ(screen.RP_SCRBASE, 0xA000);
  host::vga::frame_buffer()[0] = 1;
  return kPaletteOffset;
}

bool fake_fli(const char* name, std::uint8_t*, std::uint8_t* palette, std::int16_t mode,
              std::uint16_t& frames) {
  g_calls.flis.emplace_back(name, mode);
  if (mode < 0) {
    std::memset(palette, 20, 768);
    frames = 5;
  }
  return true;
}

std::uint8_t* fake_ims(const char* name, const RP_STRUC&, std::uint8_t*) {
  g_calls.imploded.emplace_back(name);
  static std::uint8_t palette[768];
  std::memset(palette, 200, sizeof palette);
  return palette;
}

std::uint16_t g_press_at = 0;
void tick_then_press() {
  MUSIC_VBL();
  if (VBLCOUNT.load() == g_press_at) host::keyboard::push_scan(0x39);
}

class PlayScript : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    g_calls = Calls{};
    PICTURE_ROUTINES = {fake_fli, fake_read, fake_iff, fake_ims};
    start_tick();
    host::bios::set_video_mode(0x13);
    host::vga::load_default_palette();
    INSTALL_KEY();
  }

  void play(const std::string& text) {
    std::ofstream(drive_c() / "SHOW.TXT", std::ios::binary) << text;
    std::strcpy(FILENAME, "SHOW.TXT");
    PLAYSCRIPT();
  }

  static bool dac_is_black() {
    for (const auto& rgb : host::vga::dac()) {
      if (rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0) return false;
    }
    return true;
  }
};

using Names = std::vector<std::string>;

TEST_F(PlayScript, BlankAndCommentLinesPlayNothingOnABlackScreen) {
  play("\r\n   \r\n/ a comment\r\n  / another\r\n\r\n");
  EXPECT_TRUE(g_calls.reads.empty());
  EXPECT_TRUE(g_calls.flis.empty());
  EXPECT_TRUE(dac_is_black());
  EXPECT_EQ(VBLCOUNT.load(), 1);  // the black palette waited one tick
}

TEST_F(PlayScript, LinesPlayInOrderWithAnyLineEnd) {
  play("A.LBM\r\nB.LBM\n/c\nC.LBM -P 0.1\nD.LBM");
  EXPECT_EQ(g_calls.reads, (Names{"A.LBM", "B.LBM", "C.LBM", "D.LBM"}));
}

TEST_F(PlayScript, ScriptEnds) {
  struct Case {
    const char* text;
    Names reads;
  };
  const Case cases[] = {
      {"A.LBM\r\n\x1A"
       "B.LBM\r\n",
       {"A.LBM"}},                // Ctrl-Z at the start of a line
      {"A.FL\r\nB.LBM\r\n", {}},  // no three-letter extension
      {"X\r\nB.LBM\r\n", {}},
      {"A.PCX\r\nB.LBM\r\n", {}},
      {"A.LBM\r\nBAD.LBM\r\nC.LBM\r\n", {"A.LBM", "BAD.LBM"}},  // a picture that cannot be read
      {"A.LBM\x1A", {"A.LBM"}},
  };
  for (const Case& c : cases) {
    g_calls = Calls{};
    g_calls.missing = {"BAD.LBM"};
    play(c.text);
    EXPECT_EQ(g_calls.reads, c.reads) << c.text;
  }
}

TEST_F(PlayScript, GifNamesShowTheLbmFileInItsOwnPalette) {
  play("X.GIF FADEIN\r\n");
  EXPECT_EQ(g_calls.reads, (Names{"X.LBM"}));
  // 252 on the file's scale is 63 on the DAC's; two steps end half way: 126.
  EXPECT_EQ(host::vga::dac()[7][1], 126 >> 2);
  EXPECT_EQ(host::vga::frame_buffer()[0], 1);
  EXPECT_EQ(VBLCOUNT.load(), 1 + 2);
}

TEST_F(PlayScript, ImgNamesAreImplodedScreens) {
  play("X.IMG FADEIN 0\r\n");
  EXPECT_EQ(g_calls.imploded, (Names{"X.IMG"}));
  EXPECT_EQ(host::vga::dac()[0][0], 200 >> 2);  // FADEIN 0: the picture's palette at once
}

TEST_F(PlayScript, AnimationsPreloadTheirFirstFrameOnlyForAFadeIn) {
  play("A.FLI FADEIN\r\nB.FLI FADEOUT\r\n");
  using Modes = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(g_calls.flis, (Modes{{"A.FLI", -1}, {"A.FLI", 5}, {"B.FLI", 0}}));
}

TEST_F(PlayScript, AHeldKeyDuringAPauseEndsTheScript) {
  host::player_machine::hook_timer(tick_then_press, 70);
  g_press_at = 30;
  play("A.LBM -P 1\r\nB.LBM\r\n");
  EXPECT_EQ(g_calls.reads, (Names{"A.LBM"}));
  EXPECT_EQ(VBLCOUNT.load(), 30);
}

TEST_F(PlayScript, AHeldKeyDuringAFadeEndsTheScript) {
  host::player_machine::hook_timer(tick_then_press, 70);
  g_press_at = 10;
  play("A.LBM FADEIN 1 FADEOUT 1\r\nB.LBM\r\n");
  EXPECT_EQ(g_calls.reads, (Names{"A.LBM"}));
  EXPECT_EQ(VBLCOUNT.load(), 10);
}

TEST_F(PlayScript, CursorBlockKeysDoNotStopTheShowButKeypadKeysDo) {
  play("A.LBM -P 0.1\r\nB.LBM\r\n");
  ASSERT_EQ(g_calls.reads.size(), 2u);
  host::keyboard::push_scan(0xE0);
  host::keyboard::push_scan(0x48);  // the separate Up key
  g_calls = Calls{};
  play("A.LBM -P 0.1\r\nB.LBM\r\n");
  EXPECT_EQ(g_calls.reads.size(), 2u);
  host::keyboard::push_scan(0x48);  // keypad 8
  g_calls = Calls{};
  play("A.LBM -P 0.1\r\nB.LBM\r\n");
  EXPECT_EQ(g_calls.reads, (Names{"A.LBM"}));
}

TEST_F(PlayScript, ScriptsOf1000BytesOrMoreAreRefused) {
  std::string text(999, ' ');
  text.replace(0, 7, "A.LBM\r\n");
  play(text);
  EXPECT_EQ(g_calls.reads.size(), 1u);
  g_calls = Calls{};
  VBLCOUNT = 0;
  host::vga::load_default_palette();
  play(text + " ");
  EXPECT_TRUE(g_calls.reads.empty());
  EXPECT_EQ(VBLCOUNT.load(), 0);
  EXPECT_FALSE(dac_is_black());  // nothing was shown
}

TEST_F(PlayScript, AMissingScriptShowsNothing) {
  drive_c();
  std::strcpy(FILENAME, "NONE.TXT");
  PLAYSCRIPT();
  EXPECT_EQ(VBLCOUNT.load(), 0);
  EXPECT_FALSE(dac_is_black());
}

TEST_F(PlayScript, ANameOf256CharactersEndsTheScript) {
  play(std::string(252, 'N') + ".LBM\r\nB.LBM\r\n");
  EXPECT_TRUE(g_calls.reads.empty());
  play(std::string(251, 'N') + ".LBM\r\nB.LBM\r\n");
  EXPECT_EQ(g_calls.reads.size(), 2u);
}

}  // namespace
