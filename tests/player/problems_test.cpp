// A show that stops on a file it cannot use says which file and why on
// standard error at its end, and exits with 1; a show that plays to its end
// (or is stopped by a key) says nothing and exits with 0.
#include <fstream>
#include <ostream>
#include <string>

#include "tests/player/player_fixture.h"

namespace {

class ShowProblems : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    drive_c();
    start_tick();
    host::bios::set_video_mode(0x13);
    INSTALL_KEY();
  }

  void put(const char* name, const std::string& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary) << bytes;
  }

  struct Outcome {
    int code = -1;
    std::string stderr_text;
  };

  // Plays the script file `name` and ends the program as START does.
  Outcome play_and_end(const char* name) {
    Outcome out;
    std::strcpy(FILENAME, name);
    ::testing::internal::CaptureStderr();
    try {
      PLAYSCRIPT();
      EXHIT(0);
    } catch (const ProgramEnded& end) {
      out.code = end.code;
    }
    out.stderr_text = ::testing::internal::GetCapturedStderr();
    return out;
  }
};

struct ProblemCase {
  const char* name;
  const char* script;  // the text of SHOW.TXT; nullptr: no script file at all
  const char* line;    // the line on standard error; "" for none
  int code;
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
  *os << c.name;
}

class ShowProblemCases : public ShowProblems, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(ShowProblemCases, AFileTheShowCannotUseIsNamedWithItsReason) {
  const ProblemCase& c = GetParam();
  put("JUNK.LBM", std::string(100, 'x'));
  if (c.script != nullptr) put("SHOW.TXT", c.script);
  const Outcome out = play_and_end("SHOW.TXT");
  EXPECT_EQ(out.stderr_text, c.line);
  EXPECT_EQ(out.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShowProblemCases,
    ::testing::Values(
        ProblemCase{"NoScript", nullptr,
                    "introplay: SHOW.TXT: the script cannot be opened (file not found)\n", 1},
        ProblemCase{"NothingToShow", "/ nothing to show\r\n", "", 0},
        ProblemCase{"MissingPicture", "NONE.LBM\r\n",
                    "introplay: NONE.LBM: the picture cannot be opened or read (file not found)\n",
                    1},
        ProblemCase{"NotAPicture", "JUNK.LBM\r\n",
                    "introplay: JUNK.LBM: not an IFF picture the player can show (no BMHD chunk)\n",
                    1},
        ProblemCase{"MissingImplodedScreen", "NONE.IMS\r\n",
                    "introplay: NONE.IMS: the imploded screen cannot be opened (file not found)\n",
                    1},
        ProblemCase{
            "UnknownKind", "A.PCX\r\n",
            "introplay: A.PCX: not a file the player shows (.FLI, .LBM, .GIF as .LBM, .IM?)\n", 1},
        ProblemCase{
            "MissingFolder", "SUB\\NONE.LBM\r\n",
            "introplay: SUB\\NONE.LBM: the picture cannot be opened or read (path not found)\n",
            1}),
    [](const ::testing::TestParamInfo<ProblemCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(ShowProblems, ATooLongScriptIsToldApartFromAMissingOne) {
  put("LONG.TXT", std::string(1000, ' '));
  const Outcome out = play_and_end("LONG.TXT");
  EXPECT_EQ(out.stderr_text, "introplay: LONG.TXT: the script is too long (at most 999 bytes)\n");
  EXPECT_EQ(out.code, 1);
}

TEST_F(ShowProblems, OnlyTheFirstProblemsAreKeptAndEachEndForgetsThem) {
  for (int i = 0; i < 30; ++i) player::note_problem("line " + std::to_string(i));
  ::testing::internal::CaptureStderr();
  player::write_problems();
  const std::string first = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find("introplay: line 19\n"), std::string::npos);
  EXPECT_EQ(first.find("line 20"), std::string::npos);
  ::testing::internal::CaptureStderr();
  player::write_problems();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(player::had_problem());  // the exit status still remembers
}

}  // namespace
