#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "orladev/system/memory.h"
#include "tests/orladev/window/screen_fixture.h"

namespace {

class WindowAbortTest : public ScreenTest {
 protected:
  std::string snapshot_ = ::testing::TempDir() + "window_abort_screen.txt";

  // A small arena, and a headless front end that keeps the last screen.
  void prepare() {
    auto fe = std::make_unique<host::HeadlessFrontEnd>();
    fe->set_snapshot_path(snapshot_);
    host::set_frontend(std::move(fe));
    host::dos::configure_memory(2048);
  }
};

TEST_F(WindowAbortTest, FailedSaveUnderEndsWithStatusThreeAndTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::remove(snapshot_.c_str());
  EXPECT_EXIT(
      {
        prepare();
        WindowBox box{};
        window_define(&box, 0, 0, 79, 24, 0x1F, -1, -1);  // 4,000 bytes: does not fit
      },
      ::testing::ExitedWithCode(3), "Severe Window Memory Failure!");
  std::ifstream in(snapshot_);
  ASSERT_TRUE(in) << "the front end wrote no last screen";
  std::stringstream all;
  all << in.rdbuf();
  const std::string screen_text = all.str();
  EXPECT_NE(screen_text.find("Severe Window Memory Failure!"), std::string::npos) << screen_text;
  EXPECT_NE(screen_text.find("\u250C"), std::string::npos) << "single-line box corner";
}

TEST_F(WindowAbortTest, SmallWindowsStillFitInTheSameArena) {
  host::dos::configure_memory(2048);
  WindowBox box{};
  window_define(&box, 10, 5, 30, 10, 0x1F, -1, -1);
  EXPECT_NE(box.storage, nullptr);
  EXPECT_EQ(mem_last_alloc_failed, 0);
  window_destroy(&box);
}

}  // namespace
