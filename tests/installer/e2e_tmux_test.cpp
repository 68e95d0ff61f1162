// The real program in a real terminal: tmux runs it at 80x25 on the demo
// disk, capture-pane reads what a user would see.
#include "installer_tmux.h"

namespace {

using InstallerInTmux = installer_tmux::InstallerInTmux;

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
  s = wait_for([](const std::string& t) { return t.find("Thank you") == std::string::npos; });
  EXPECT_EQ(s.find("PLEASE READ THIS FIRST"), std::string::npos) << "Space shows the next page:\n" << s;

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

}  // namespace
