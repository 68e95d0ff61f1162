// A whole installation without a terminal, as automation runs it: the real
// installer and copier on the demo disk set of two disks, driven by one key
// script on the headless front end. The script's keys must meet the screens
// they are meant for, the copier's disk prompt among them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "installer_tmux.h"

namespace {

namespace fs = std::filesystem;
using installer_tmux::sh;
using installer_tmux::shell_quote;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HeadlessInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KIT_EDITION) != "install")
      GTEST_SKIP() << "the script is the install edition's";
    work_ = fs::path(::testing::TempDir()) /
            ("headless_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "c");
    std::string out;
    ASSERT_TRUE(sh(shell_quote(std::string(KIT_SOURCE_DIR) + "/demo/make-disks.sh") + " " +
                       shell_quote(KIT_BIN_DIR) + " " + shell_quote(set().string()),
                   &out))
        << out;
    ASSERT_TRUE(fs::exists(set() / "DISK2")) << "the demo set spans two disks:\n" << out;
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }
  fs::path set() const { return work_ / "set"; }
  fs::path game() const { return work_ / "c" / "KVX" / "VRACE"; }

  // Runs the installer from disk 1 with `keys`; its output in `out`.
  bool install(const std::string& keys, std::string& out) const {
    const std::string drives = "A=" + (set() / "DISK1").string() + "|" +
                               (set() / "DISK2").string() + ";C=" + (work_ / "c").string();
    return sh("cd " + shell_quote((set() / "DISK1").string()) +
                  " && HOSTDOS_VIDEO=none HOSTDOS_IDLE=60 HOSTDOS_DRIVES=" + shell_quote(drives) +
                  " HOSTDOS_CWD='A:\\' HOSTDOS_KEYS=" + shell_quote(keys) + " ./INSTALL.EXE",
              &out);
  }

  fs::path work_;
};

// The script of the README: past README.NOW, Full, A:, the proposed target;
// an Enter typed ahead for the copier's first prompt for disk 2, then the
// changer turned and Enter while the copier waits for a key; the success box, the AdLib board, its
// confirmation, "Configuration File Written", and out of the menu.
TEST_F(HeadlessInstallation, OneScriptInstallsAcrossBothDisks) {
  std::string out;
  EXPECT_TRUE(install(
      "<Esc><Enter><Enter><Enter><Enter><Disk><Enter><Enter>a<Enter><Enter><Enter><Esc>", out))
      << out;
  EXPECT_NE(out.find("VELORA TRACKSTAR is now ready to play."), std::string::npos) << out;
  EXPECT_NE(out.find("cd C:\\KVX\\VRACE"), std::string::npos) << out;
  for (const auto& entry : fs::recursive_directory_iterator(set() / "GAME")) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), set() / "GAME").string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(game() / name));
    EXPECT_EQ(contents(game() / name), contents(entry.path()));
  }
  EXPECT_EQ(contents(game() / "XSOUND.BIN"), contents(set() / "GAME" / "asound.bin"));
}

}  // namespace
