// The main menu in a real terminal: tmux runs the program at 80x25 from the
// demo disk; keys and an SGR mouse report go in as a user's terminal sends
// them, capture-pane and the cursor position show what the user sees.
#include "installer_tmux.h"

namespace {

using MainMenuInTmux = installer_tmux::InstallerInTmux;

TEST_F(MainMenuInTmux, KeysMoveTheHighlightChooseAndExit) {
  to_menu();
  std::string s = screen();
  for (const char* item : {"Display README.TXT File", "Exit to DOS"}) {
    EXPECT_NE(s.find(item), std::string::npos) << s;
  }
  EXPECT_EQ(s.find("Medium Game Installation") != std::string::npos, !update_edition()) << s;
  EXPECT_EQ(s.find("Reconfigure Hardware Options"), std::string::npos)
      << "started from A:, no game:\n"
      << s;
  EXPECT_TRUE(highlight_on(first_item())) << "the default item is the first:\n" << screen();

  keys("Up");
  EXPECT_TRUE(highlight_on("Exit to DOS")) << "Up wraps to the last item";
  keys("BTab");
  EXPECT_TRUE(highlight_on("Display README.TXT File"));
  keys("Tab");
  EXPECT_TRUE(highlight_on("Exit to DOS"));
  keys("Down");
  EXPECT_TRUE(highlight_on(first_item())) << "Down wraps to the first item";
  keys("Up Up Enter");
  s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("README.TXT"), std::string::npos) << "item 10 shows README.TXT:\n" << s;
  keys("Escape");
  s = wait_for(shows(menu_title()));
  EXPECT_NE(s.find(menu_title()), std::string::npos) << "back in the menu:\n" << s;

  keys("x");
  EXPECT_EQ(exit_status(), "0");
  s = wait_for(hides("\u2592"));
  EXPECT_EQ(s.find("\u2592"), std::string::npos) << "the terminal is given back:\n" << s;
  EXPECT_EQ(s.find(menu_title()), std::string::npos) << s;
}

TEST_F(MainMenuInTmux, MouseClickChoosesAndCapitalXExits) {
  to_menu();
  const int row = row_of("Display README.TXT File");
  ASSERT_GT(row, 0) << screen();
  const int column = 40;  // the menu is centred on the screen
  // The button stays down until the bar has come to the item, so the menu's
  // stroke sees the press however busy the machine is; the release chooses.
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  bytes("\x1b[<0;" + at + "M");
  EXPECT_TRUE(highlight_on("Display README.TXT File")) << screen();
  bytes("\x1b[<0;" + at + "m");
  std::string s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("Press SPACE to continue, or ESC to exit."), std::string::npos)
      << "a click on item 10 chose it:\n"
      << s;
  keys("Escape");
  s = wait_for(shows(menu_title()));
  // A click on the frame chooses nothing.
  const int top = row_of(menu_title()) - 1;
  const int bar = cursor_row();
  click(40, top);
  // Keys are read after the click: once Down has moved the bar, the click
  // has been dealt with, and the menu must still be up.
  keys("Down");
  s = wait_for([&](const std::string&) { return cursor_row() != bar; });
  EXPECT_NE(cursor_row(), bar) << "Down after the click moves the bar:\n" << s;
  EXPECT_NE(screen().find(menu_title()), std::string::npos);
  keys("X");
  EXPECT_EQ(exit_status(), "0");
}

TEST_F(MainMenuInTmux, EscapeEndsTheRun) {
  to_menu();
  keys("Escape");
  EXPECT_EQ(exit_status(), "0");
}

}  // namespace
