// The main menu on the headless machine: items by edition and flags, the
// default item driven by previous_option, and the result kept.
#include "installer/main_menu.h"

#include <string>

#include "orladev/dialog/options.h"
#include "tests/installer/installer_fixture.h"

namespace {

class MainMenuTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    screen_init_text(3);
    screen_center_x = 39;
    screen_center_y = 12;
  }
  // The menu's rows while it runs, and its result for the keys given.
  int run(std::initializer_list<host::keyboard::KeyWord> keys) {
    for (auto key : keys) headless_->key(key);
    return get_install_option();
  }
  // Runs the menu and looks at it before choosing with Enter; returns the
  // text of the highlighted row.
  std::string highlighted_item() {
    static std::string text;
    text.clear();
    options_set_time_callback(nullptr);
    on_first_wait([] {
      const WindowBox& w = options_menu.window;
      for (int k = 1; k <= OPTIONS_MAX; ++k) {
        if (options_menu.used[k - 1] != 0 && k == options_current) {
          for (int x = w.ul_x + 2; x < w.lr_x; ++x)
            text += static_cast<char>(screen[(options_menu.rows[k - 1] * 80 + x) * 2]);
        }
      }
      host::keyboard::push_key(0x011B);  // Escape
    });
    get_install_option();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(MainMenuTest, ItemsFollowTheEditionAndTheFlags) {
  game_detected = 0;
  readme_txt = 0;
  static std::string shown;
  shown.clear();
  on_first_wait([] {
    for (int y = 0; y < 25; ++y) shown += row(y) + "\n";
    host::keyboard::push_key(0x011B);
  });
  EXPECT_EQ(get_install_option(), 0);
  const bool update = install_update_edition;
  EXPECT_NE(shown.find(update ? "Select Update Option" : "Select Installation Option"),
            std::string::npos);
  EXPECT_EQ(shown.find("Medium Game Installation") != std::string::npos, !update) << shown;
  EXPECT_EQ(shown.find("Update Installation") != std::string::npos, update) << shown;
  EXPECT_EQ(shown.find("Reconfigure Hardware Options"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Display README.TXT File"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Create a Boot Diskette"), std::string::npos) << "this game has none";
  EXPECT_NE(shown.find("Exit to DOS"), std::string::npos);
  EXPECT_EQ(previous_option, 0);
}

TEST_F(MainMenuTest, DefaultItemFollowsThePreviousChoice) {
  struct Case {
    int game;
    int readme;
    int previous;
    int expected;
  };
  // This game offers no boot diskette (create_boot_disk is 0).
  const Case cases[] = {
      {0, 0, 0, MENU_FULL},           {-1, 0, 0, MENU_RECONFIGURE},
      {-1, -1, 2, MENU_README},       // right after item 2, with README.TXT
      {0, -1, 2, MENU_README},        // whether or not item 4 is offered
      {-1, -1, 1, MENU_RECONFIGURE},  // a failed configuration leaves 1: no special default
      {-1, -1, 10, MENU_RECONFIGURE}, {0, -1, 3, MENU_FULL},
      {-1, 0, 2, MENU_RECONFIGURE},  // no README item to go to
      {0, -1, 5, MENU_README},
  };
  ASSERT_EQ(create_boot_disk, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.game << " " << c.readme << " " << c.previous);
    game_detected = c.game;
    readme_txt = c.readme;
    previous_option = c.previous;
    EXPECT_EQ(main_menu_default_item(), c.expected);
  }
}

TEST_F(MainMenuTest, TheMenuStartsOnTheDefaultAndKeepsTheChoice) {
  game_detected = -1;
  readme_txt = -1;
  previous_option = 2;
  EXPECT_EQ(highlighted_item(), "Display README.TXT File");
  EXPECT_EQ(previous_option, 0) << "Escape was stored";
  EXPECT_EQ(highlighted_item(), "Reconfigure Hardware Options");

  EXPECT_EQ(run({0x2D78 /* x */}), MENU_EXIT);
  EXPECT_EQ(previous_option, MENU_EXIT);
  EXPECT_EQ(run({0x2D58 /* X */}), MENU_EXIT);
  EXPECT_EQ(run({0x2064 /* d */}), MENU_README);
  // After item 10 the default is 4 again: Up goes to the size item above it.
  EXPECT_EQ(run({0x4800 /* Up */, 0x1C0D}), install_update_edition ? MENU_FULL : MENU_SMALL);
  EXPECT_EQ(run({0x5000 /* Down */, 0x1C0D}), MENU_README);
}

}  // namespace
