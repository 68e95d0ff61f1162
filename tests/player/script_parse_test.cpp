// The script scanner: numbers and tick scaling, keywords, options, colour
// clauses and file types.
#include <cstring>

#include "tests/player/player_fixture.h"

namespace {

using ScriptParse = PlayerTest;

struct NumberCase {
  const char* text;
  std::uint16_t integer;
  std::uint16_t ticks;
};

TEST_F(ScriptParse, NumbersScaleToTicks) {
  const NumberCase cases[] = {
      {"1", 1, 70},   {"1.5", 1, 105}, {"0.5", 0, 35}, {"0.25", 0, 17},  {"2", 2, 140},
      {"3.", 3, 210}, {"0.015", 0, 1}, {"0.01", 0, 0}, {"65537", 1, 70}, {"1.9999999", 1, 139},
  };
  for (const NumberCase& c : cases) {
    set_script(c.text);
    int pos = 0;
    std::uint16_t integer = 0;
    std::uint16_t fraction = 0;
    GETDECNUMBER(pos, integer, fraction);
    EXPECT_EQ(pos, static_cast<int>(std::strlen(c.text))) << c.text;
    EXPECT_EQ(integer, c.integer) << c.text;
    EXPECT_EQ(MULTDEC(integer, fraction, 70), c.ticks) << c.text;
  }
}

TEST_F(ScriptParse, FractionDigitsAddTheirRoundedDownShares) {
  set_script("5");
  EXPECT_EQ(GETFRACTION(0, 1), 32768);  // 5 * 65536 / 10
  set_script("25");
  EXPECT_EQ(GETFRACTION(0, 2), 13107 + 3276);
}

TEST_F(ScriptParse, KeywordsMatchAnyCaseAsPrefixes) {
  set_script("fAdEiNx");
  int pos = 0;
  EXPECT_FALSE(MATCHSTR(pos, "FADEOUT", 7));
  EXPECT_EQ(pos, 0);
  EXPECT_TRUE(MATCHSTR(pos, "FADEIN", 6));
  EXPECT_EQ(pos, 6);
  // A keyword longer than what is left of the text does not match.
  EXPECT_FALSE(MATCHSTR(pos, "XY", 2));
  EXPECT_EQ(pos, 6);
  // Bytes from 80h up are negative as signed bytes and are not folded.
  set_script(
      "\xC6"
      "ADEIN");
  pos = 0;
  EXPECT_FALSE(MATCHSTR(pos, "FADEIN", 6));
}

TEST_F(ScriptParse, ScanRangeTreatsHighBytesAsNegative) {
  set_script("5\xB5");
  EXPECT_TRUE(SCAN_RANGE(0, '0', '9'));
  EXPECT_FALSE(SCAN_RANGE(1, '0', '9'));
  EXPECT_FALSE(SCAN_RANGE(2, '0', '9'));  // the end of the text
}

struct OptionCase {
  const char* line;
  std::int16_t fadein;
  std::int16_t fadeout;
  std::uint16_t pause;
  std::uint8_t in_rgb[3];
  std::uint8_t out_rgb[3];
};

TEST_F(ScriptParse, OptionsTable) {
  const OptionCase cases[] = {
      {"\r\n", -1, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN\r\n", 2, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN 2\r\n", 140, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"fadein 1.5 color(255,255,255)\r\n", 105, -1, 0, {255, 255, 255}, {0, 0, 0}},
      {"FADEOUT 1 COLOR (255 ,0 ,0 )\r\n", -1, 70, 0, {0, 0, 0}, {255, 0, 0}},
      {"FADEOUT COLOR(300,1.9,2)\r\n", -1, 2, 0, {0, 0, 0}, {44, 1, 2}},
      {"FADEIN COLOR( 255,0,0)\r\n", 2, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN COLOR(255, 0,0)\r\n", 2, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"-P 0.5\r\n", -1, -1, 35, {0, 0, 0}, {0, 0, 0}},
      {"-P\r\n", -1, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"-P 1 -P 2\r\n", -1, -1, 140, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN 1 FADEOUT 2 -P 3\r\n", 70, 140, 210, {0, 0, 0}, {0, 0, 0}},
      {"FADEINX 1\r\n", 2, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"-TYPE FADEIN 1\r\n", 70, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN -TYPE -P 1\r\n", 2, -1, 70, {0, 0, 0}, {0, 0, 0}},
      {"CUT FADEOUT\r\n", -1, 2, 0, {0, 0, 0}, {0, 0, 0}},
      {"-P 1 / FADEIN 1\r\n", -1, -1, 70, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN 500\r\n", -30536, -1, 0, {0, 0, 0}, {0, 0, 0}},
      {"FADEIN 0\r\n", 0, -1, 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const OptionCase& c : cases) {
    const std::string text = std::string(c.line) + "NEXT";
    set_script(text);
    int pos = 0;
    GETOPTIONS(pos);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FADEINW, c.fadein);
    EXPECT_EQ(FADEOUTW, c.fadeout);
    EXPECT_EQ(PAUSEW, c.pause);
    EXPECT_EQ(FADEIN_RED, c.in_rgb[0]);
    EXPECT_EQ(FADEIN_GREEN, c.in_rgb[1]);
    EXPECT_EQ(FADEIN_BLUE, c.in_rgb[2]);
    EXPECT_EQ(FADEOUT_RED, c.out_rgb[0]);
    EXPECT_EQ(FADEOUT_GREEN, c.out_rgb[1]);
    EXPECT_EQ(FADEOUT_BLUE, c.out_rgb[2]);
    EXPECT_EQ(pos, static_cast<int>(text.size()) - 4);  // at the next line
  }
}

TEST_F(ScriptParse, SettingsDoNotCarryOverToTheNextLine) {
  set_script("FADEIN 1 COLOR(9,9,9) -P 1\r\n\r\n");
  int pos = 0;
  GETOPTIONS(pos);
  ASSERT_EQ(FADEIN_RED, 9);
  GETOPTIONS(pos);
  EXPECT_EQ(FADEINW, -1);
  EXPECT_EQ(PAUSEW, 0);
  EXPECT_EQ(FADEIN_RED, 0);
  EXPECT_EQ(COLOUR_RED, 9);  // the clause's components themselves stay
}

TEST_F(ScriptParse, OptionLinesEndAtBareLineFeedsAndAtTheEndOfTheText) {
  set_script("FADEIN 1\nNEXT");
  int pos = 0;
  GETOPTIONS(pos);
  EXPECT_EQ(FADEINW, 70);
  EXPECT_EQ(pos, 9);
  for (const char* text :
       {"FADEIN 1", "FADEIN 1 COLOR(1,2", "-P", "CUT", "FADEIN 1 /no end", "-P 1\x1A"}) {
    set_script(text);
    pos = 0;
    GETOPTIONS(pos);  // must come back, without reading past the text
    EXPECT_LE(pos, static_cast<int>(std::strlen(text))) << text;
    EXPECT_GE(pos, static_cast<int>(std::strlen(text)) - 1) << text;
  }
}

TEST_F(ScriptParse, IncompleteColourClauseLeavesThePositionWhereItStopped) {
  set_script("(255, 0,0)");
  int pos = 0;
  std::uint8_t r = 7, g = 7, b = 7;
  EXPECT_FALSE(GETCOLORS(pos, r, g, b));
  EXPECT_EQ(pos, 5);  // after "(255,"
  EXPECT_EQ(r, 7);    // nothing handed over
  EXPECT_EQ(COLOUR_RED, 255);
}

struct ExtensionCase {
  const char* name;
  PhaseHandler command;
  const char* path_after;
};

TEST_F(ScriptParse, FileTypes) {
  const ExtensionCase cases[] = {
      {"X.FLI", LOADFLI, "X.FLI"},    {"intro.fli", LOADFLI, "intro.fli"},
      {"X.LBM", SHOWLBM, "X.LBM"},    {"X.IMS", SHOWIMS, "X.IMS"},
      {"X.IMG", SHOWIMS, "X.IMG"},    {"X.GIF", SHOWLBM, "X.LBM"},
      {"x.gif", SHOWLBM, "x.LBM"},    {"X.FL", ERROR_LINE, "X.FL"},
      {"X", ERROR_LINE, "X"},         {"X.LBMX", ERROR_LINE, "X.LBMX"},
      {"X.PCX", ERROR_LINE, "X.PCX"}, {".FLI", LOADFLI, ".FLI"},
  };
  for (const ExtensionCase& c : cases) {
    std::strcpy(PATHNAME, c.name);
    GETEXTENSION();
    EXPECT_EQ(COMMAND, c.command) << c.name;
    EXPECT_STREQ(PATHNAME, c.path_after);
  }
}

TEST_F(ScriptParse, FileNamesStopAtBlanksLineEndsAndTheEnd) {
  set_script("A.LBM FADEIN");
  int pos = 0;
  ASSERT_TRUE(GETFILENAME(pos));
  EXPECT_STREQ(PATHNAME, "A.LBM");
  EXPECT_EQ(pos, 6);
  set_script("B.LBM\nC.LBM");
  pos = 0;
  ASSERT_TRUE(GETFILENAME(pos));
  EXPECT_STREQ(PATHNAME, "B.LBM");
  ASSERT_TRUE(GETFILENAME(pos));
  EXPECT_STREQ(PATHNAME, "C.LBM");
  EXPECT_EQ(pos, 11);
}

TEST_F(ScriptParse, NamesOf256CharactersAreRefused) {
  std::string name(255, 'N');
  set_script(name + "\r\n");
  int pos = 0;
  EXPECT_TRUE(GETFILENAME(pos));
  EXPECT_EQ(std::strlen(PATHNAME), 255u);
  set_script(name + "N\r\n");
  pos = 0;
  EXPECT_FALSE(GETFILENAME(pos));
  EXPECT_STREQ(PATHNAME, "");
}

struct TailCase {
  const char* text;
  int length;
  const char* script;
  const char* driver;
  std::uint8_t tune;
  std::uint8_t leave;
};

TEST_F(ScriptParse, CommandTails) {
  const TailCase cases[] = {
      {" SHOW.TXT DEMOMUS.DRV 3+", 24, "SHOW.TXT", "DEMOMUS.DRV", 3, '+'},
      {" SHOW.TXT DEMOMUS.DRV 3", 23, "SHOW.TXT", "DEMOMUS.DRV", 3, 0x0D},
      {" SHOW.TXT  3", 12, "SHOW.TXT", "", 3, 0x0D},  // a second blank: empty driver name
      {" SHOW.TXT DEMOMUS.DRV    7x", 27, "SHOW.TXT", "DEMOMUS.DRV", 7, 'x'},
      {" SHOW.TXT", 9, "SHOW.TXT", "", 0, 0x0D},
      {" TOOLONGNAME.TXT M.DRV 1", 0, "", "12345678.bin", 0, 0},
      {" S.TXT TOOLONGNAME.DRV 1", 24, "S.TXT", "", 1, 0x0D},
      {" ABCDEFGH.TXT ABCDEFGH.DRV 2", 28, "ABCDEFGH.TXT", "ABCDEFGH.DRV", 2, 0x0D},
  };
  for (const TailCase& c : cases) {
    RESET_SCRIPT_STATE();
    std::uint8_t tail[129];
    tail[0] = static_cast<std::uint8_t>(std::strlen(c.text));
    std::memcpy(tail + 1, c.text, tail[0]);
    tail[1 + tail[0]] = 0x0D;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(INPUT_COMMLINE(tail), c.length);
    EXPECT_STREQ(FILENAME, c.script);
    EXPECT_STREQ(MUSICNAME, c.driver);
    if (c.length != 0) {
      EXPECT_EQ(TUNENUM, c.tune);
      EXPECT_EQ(LEAVEMODE, c.leave);
    }
  }
  std::uint8_t empty[2] = {0, 0x0D};
  RESET_SCRIPT_STATE();
  EXPECT_EQ(INPUT_COMMLINE(empty), 0);
  EXPECT_STREQ(MUSICNAME, "12345678.bin");
}

TEST_F(ScriptParse, CommandTailIsTheArgumentsBehindALeadingBlank) {
  std::uint8_t tail[129];
  const char* args[] = {"SHOW.TXT", "DEMOMUS.DRV", "1+"};
  MAKE_COMMAND_TAIL(3, args, tail);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tail + 1), tail[0]), " SHOW.TXT DEMOMUS.DRV 1+");
  EXPECT_EQ(tail[1 + tail[0]], 0x0D);
  MAKE_COMMAND_TAIL(0, args, tail);
  EXPECT_EQ(tail[0], 0);
  const std::string longer(200, 'L');
  const char* one[] = {longer.c_str()};
  MAKE_COMMAND_TAIL(1, one, tail);
  EXPECT_EQ(tail[0], 127);
  EXPECT_EQ(tail[128], 0x0D);
}

}  // namespace
