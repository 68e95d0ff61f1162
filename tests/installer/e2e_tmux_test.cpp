// The real program in a real terminal: tmux runs it at 80x25 on the demo
// disk, capture-pane reads what a user would see.
#include "installer_tmux.h"

namespace {

using InstallerInTmux = installer_tmux::InstallerInTmux;
namespace fs = std::filesystem;

TEST_F(InstallerInTmux, ShowsTheFurnitureAndReadmeNowThenExitsCleanly) {
  std::string s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("README.NOW"), std::string::npos) << s;
  EXPECT_NE(s.find("VELORA TRACKSTAR - PLEASE READ THIS FIRST"), std::string::npos) << s;
  EXPECT_NE(s.find("\u2592\u2592\u2592\u2592"), std::string::npos) << "shaded background:\n" << s;
  EXPECT_NE(s.find("\u250C\u2500"), std::string::npos) << "single-line frames:\n" << s;
  EXPECT_NE(s.find("Halvorn Hard Disk Installation Utility"), std::string::npos) << s;
  EXPECT_NE(s.find("Ver 1.06, Lib 3.36, by Quellor"), std::string::npos) << s;
  EXPECT_NE(s.find("\u2502  Halvorn"), std::string::npos) << "title box:\n" << s;

  keys("Space");
  s = wait_for(hides("PLEASE READ THIS FIRST"));
  EXPECT_EQ(s.find("PLEASE READ THIS FIRST"), std::string::npos) << "Space shows the next page:\n"
                                                                 << s;

  keys("Escape");
  s = wait_for(shows(menu_title()));
  EXPECT_NE(s.find(menu_title()), std::string::npos) << s;
  EXPECT_NE(s.find("Exit to DOS"), std::string::npos) << s;
  EXPECT_EQ(s.find("Press SPACE to continue"), std::string::npos) << "viewer closed:\n" << s;

  keys("Escape");
  EXPECT_EQ(exit_status(), "0");
  s = wait_for(shows("NOT YET"));
  EXPECT_NE(s.find(update_edition() ? "has NOT YET been updated." : "has NOT YET been installed."),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("\u2592"), std::string::npos) << "the DOS screen is back:\n" << s;
}

// Ctrl+Z in a shell with job control: while the program is stopped the
// terminal is the shell's (no mouse reports, normal screen); fg brings the
// program's screen back whole.
class InstallerStoppedInTmux : public InstallerInTmux {
 protected:
  void SetUp() override {
    if (!installer_tmux::sh("command -v bash")) GTEST_SKIP() << "bash is not installed";
    InstallerInTmux::SetUp();
  }
  bool from_shell() const override { return true; }
  // Mouse reports on, alternate screen on: "1 1".
  std::string modes() { return pane("#{mouse_sgr_flag} #{alternate_on}"); }
  // Whether the program's process has stopped (its state in /proc is T).
  bool program_stopped() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string argv0;
      if (!std::getline(cmdline, argv0, '\0') || argv0 != program_) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T')
        return true;
    }
    return false;
  }
  bool modes_become(const std::string& want) {
    for (int i = 0; i < 200; ++i) {
      if (modes() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(InstallerStoppedInTmux, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  const std::string page = "Press SPACE to continue, or ESC to exit.";
  std::string s = wait_for(shows(page));
  ASSERT_NE(s.find(page), std::string::npos) << s;
  EXPECT_TRUE(modes_become("1 1")) << modes();

  keys("C-z");
  bool stopped = false;
  for (int i = 0; i < 200 && !(stopped = program_stopped()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(stopped) << "the program did not stop";
  EXPECT_TRUE(modes_become("0 0")) << "stopped, the terminal is the shell's: " << modes();
  s = screen();
  EXPECT_EQ(s.find(page), std::string::npos) << s;

  bytes("fg");
  keys("Enter");
  EXPECT_TRUE(modes_become("1 1")) << "continued: " << modes();
  s = wait_for(shows(page));
  EXPECT_NE(s.find(page), std::string::npos) << "the screen is drawn again:\n" << s;
  EXPECT_NE(s.find("\u2592\u2592\u2592\u2592"), std::string::npos) << s;

  keys("Escape");
  s = wait_for(shows(menu_title()));
  keys("Escape");
  EXPECT_EQ(exit_status(), "0");
}

}  // namespace
