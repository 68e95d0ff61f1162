#include "orladev/system/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/dos.h"
#include "tests/orladev/library_state.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    root_ = fs::path(::testing::TempDir()) / ("files_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "c" / "GAME");
    std::ofstream(root_ / "c" / "GAME" / "VR.EXE") << "x";
    const std::string drive_map =
        "A=" + (root_ / "nodisk").string() + ";C=" + (root_ / "c").string();
    ASSERT_TRUE(host::dos::configure_drives(drive_map));
    ASSERT_TRUE(host::dos::set_current_drive(2));
    prompts_ = 0;
  }
  void TearDown() override {
    host::dos::reset();
    fs::remove_all(root_);
  }

  static host::dos::CriticalAnswer count_prompt(const host::dos::CriticalError&) {
    ++prompts_;
    return host::dos::CriticalAnswer::kFail;
  }

  fs::path root_;
  static inline int prompts_ = 0;
};

TEST_F(FilesTest, ExistAnswersOnlyForReadableFiles) {
  struct Case {
    const char* path;
    int answer;
  };
  const Case cases[] = {
      {"C:\\GAME\\VR.EXE", -1},  {"c:\\game\\vr.exe", -1}, {"GAME\\VR.EXE", -1}, {"C:\\GAME", 0},
      {"C:\\GAME\\NONE.EXE", 0}, {"C:\\NODIR\\VR.EXE", 0}, {"Q:\\VR.EXE", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fileio_exist(c.path), c.answer) << c.path;
}

TEST_F(FilesTest, EmptyDriveAnswersNoWithoutAPrompt) {
  host::dos::set_critical_error_hook(count_prompt);
  EXPECT_EQ(fileio_exist("A:\\README.NOW"), 0);
  EXPECT_EQ(prompts_, 0) << "drive not ready reached the installed prompt";
  EXPECT_EQ(host::dos::critical_error_hook(), &count_prompt) << "the previous handler is back";
}

TEST_F(FilesTest, PurgeTrailingSpaces) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"   ", ""},        {"abc  ", "abc"},  {"a b", "a b"},
      {"tab\t", "tab\t"}, {"x \t ", "x \t"}, {"", ""},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    fileio_purge_trailing_spaces(text);
    EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
  }
}

TEST_F(FilesTest, LineFeedsInAndOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"line\n", "line"}, {"one\ntwo", "one"}, {"a\nb\n", "a\nb"}, {"none", "none"}, {"\n", ""},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    fileio_fix_lf_input(text);
    EXPECT_STREQ(text, c.out);
  }
  char text[8] = "ab";
  fileio_fix_lf_output(text);
  EXPECT_STREQ(text, "ab\n");
}

}  // namespace
