#include <string>

#include "tests/installer/installer_fixture.h"

namespace {

TEST_F(InstallerTest, StartUpDrawsTheFurnitureAndRecordsWhereItStarted) {
  start_on(2, "\\GAME");
  initialize();
  EXPECT_EQ(drive, 3);
  EXPECT_STREQ(cwd, "C:\\GAME");
  EXPECT_EQ(screen_center_x, 39);
  EXPECT_EQ(screen_center_y, 12);
  EXPECT_NE(cursor_follow, 0);
  EXPECT_EQ(screen_max_y, 25);

  // Background: the shade character in 17h on every cell outside the boxes.
  EXPECT_EQ(ch(79, 24), 0xB1);
  EXPECT_EQ(attr(79, 24), 0x17);
  EXPECT_EQ(ch(40, 10), 0xB1);

  // Title box: as wide as the longest line plus four, one line per title line.
  const int width = install_update_edition ? 25 : 13;
  EXPECT_EQ(game_window.ul_x, 1);
  EXPECT_EQ(game_window.ul_y, 1);
  EXPECT_EQ(game_window.lr_x, width);
  EXPECT_EQ(game_window.lr_y, 5);
  EXPECT_NE(game_window.storage, nullptr);
  EXPECT_EQ(attr(1, 1), 0x1F);
  EXPECT_NE(row(2).find("Halvorn"), std::string::npos);
  EXPECT_NE(row(3).find("Velora"), std::string::npos);
  EXPECT_NE(row(4).find(install_update_edition ? "Trackstar Update Disk" : "Trackstar"),
            std::string::npos);
  EXPECT_EQ(attr(width + 1, 3), 0x08) << "the title box casts a shadow";

  // Information box.
  EXPECT_EQ(info_window.ul_x, 32);
  EXPECT_EQ(info_window.lr_y, 22);
  EXPECT_NE(row(19).find("Halvorn Hard Disk Installation Utility"), std::string::npos);
  EXPECT_NE(row(20).find("Ver 1.06, Lib 3.36, by Quellor"), std::string::npos);
  EXPECT_EQ(attr(40, 20), 0x17);
  EXPECT_EQ(ch(32, 21), 0xB3) << "the maker line stays inside the frame";
  EXPECT_EQ(ch(76, 21), 0xB3);
}

TEST_F(InstallerTest, GameDetection) {
  write_file(floppy() / "VR.EXE", "x");
  write_file(hard_disk() / "GAME" / "VR.EXE", "x");
  struct Case {
    int drive_number;
    const char* dir;
    const char* target;
    int detected;
  };
  const Case cases[] = {
      {0, "\\", ".", 0},          // from a floppy: never
      {2, "\\GAME", ".", -1},     // VR.EXE in the current directory
      {2, "\\", ".", 0},          // not here
      {2, "\\", "C:\\GAME", -1},  // after an installation the target is tested
      {0, "\\", "C:\\GAME", 0},   // from a floppy, even then
  };
  for (const Case& c : cases) {
    start_on(c.drive_number, c.dir);
    drive = c.drive_number + 1;
    std::strcpy(target_path, c.target);
    detect_game();
    EXPECT_EQ(game_detected, c.detected) << c.drive_number << " " << c.dir << " " << c.target;
  }
}

TEST_F(InstallerTest, ReadmeNowIsShownFirstAndReadmeTxtAddsTheItem) {
  write_file(floppy() / "README.NOW", numbered_lines(20));
  write_file(floppy() / "README.TXT", numbered_lines(3));
  std::strcpy(run_path, "A:\\");
  initialize();
  std::string shown;
  on_first_wait([&] {
    shown = row(4) + row(5);
    host::keyboard::push_key(0x011B);
  });
  preliminaries();
  EXPECT_NE(shown.find("README.NOW"), std::string::npos) << shown;
  EXPECT_NE(shown.find("line 1"), std::string::npos) << shown;
  EXPECT_EQ(readme_txt, -1);
}

TEST_F(InstallerTest, NoReadmeFilesNoViewerNoItem) {
  std::strcpy(run_path, "A:\\");
  initialize();
  const std::string before = page();
  push_keys(1);
  preliminaries();
  EXPECT_EQ(host::keyboard::queued_keys(), 1) << "nothing waited for a key";
  EXPECT_EQ(readme_txt, 0);
  EXPECT_EQ(page(), before);
}

TEST_F(InstallerTest, DispatchActsOnTheMenuChoice) {
  std::strcpy(run_path, "A:\\");
  write_file(floppy() / "README.TXT", numbered_lines(3));
  initialize();

  EXPECT_EQ(dispatch_install_option(0), 0) << "Escape leaves";
  EXPECT_EQ(dispatch_install_option(15), 0) << "Exit to DOS leaves";

  push_keys(2);
  EXPECT_EQ(dispatch_install_option(10), 1);
  EXPECT_EQ(host::keyboard::queued_keys(), 1) << "README.TXT beside the installer was paged";

  // The configuration step, cancelled: Escape, then OK to "Is this correct ?".
  push_keys(1, 0x011B);
  int confirmations = 0;
  on_first_wait([&] {
    ++confirmations;
    push_keys(1, 0x1C0D);
  });
  EXPECT_EQ(dispatch_install_option(4), 1);
  EXPECT_EQ(confirmations, 1);
  headless_->set_idle_handler(nullptr);
  EXPECT_EQ(doneconfig, -1);
  EXPECT_EQ(previous_option, 1) << "a configuration step that wrote nothing";
  EXPECT_EQ(dispatch_install_option(5), 1);

  readme_txt = 0;
  while (host::keyboard::key_waiting()) host::keyboard::read_key();
  push_keys(1, 0x011B);  // the installation is cancelled at its first question
  EXPECT_EQ(dispatch_install_option(1), 1);
  EXPECT_EQ(host::keyboard::queued_keys(), 0);
  EXPECT_EQ(installnum, install_update_edition ? 0 : 1);
  EXPECT_EQ(readme_txt, install_update_edition ? -1 : 0)
      << "the update edition offers README.TXT after any installation attempt";
  if (!install_update_edition) push_keys(1, 0x011B);
  EXPECT_EQ(dispatch_install_option(3), install_update_edition ? 0 : 1)
      << "the update edition has no size items";
}

TEST_F(InstallerTest, UpdateEditionReadsReadmeFromTheGameAfterAnInstallation) {
  std::strcpy(run_path, "A:\\");
  write_file(floppy() / "README.TXT", numbered_lines(3));
  write_file(hard_disk() / "GAME" / "README.TXT", numbered_lines(20));  // two pages
  initialize();
  std::strcpy(target_path, "C:\\GAME");
  just_installed = -1;
  push_keys(3);
  dispatch_install_option(10);
  EXPECT_EQ(host::keyboard::queued_keys(), install_update_edition ? 1 : 2);
}

TEST_F(InstallerTest, TheRunEndsWithTheDosScreenAndTheClosingText) {
  std::strcpy(run_path, "A:\\");
  write_file(floppy() / "README.NOW", numbered_lines(5));
  push_keys(1, 0x011B);  // README.NOW: Escape
  push_keys(1, 0x011B);  // main menu: Escape
  ::testing::internal::CaptureStdout();
  install();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(install_update_edition ? "NOT YET been updated" : "NOT YET been installed"),
            std::string::npos)
      << out;
  EXPECT_EQ(ch(0, 0), ' ');
  EXPECT_EQ(attr(0, 0), 0x07);
  EXPECT_EQ(mouse_driver, 0);
}

TEST_F(InstallerTest, AfterASuccessfulInstallationTheRunEndsInTheGameDirectory) {
  start_on(0);
  std::strcpy(target_path, "c:\\game");
  just_installed = -1;
  push_keys(1, 0x011B);
  ::testing::internal::CaptureStdout();
  install();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(host::dos::current_drive(), 2);
  std::string dir;
  ASSERT_TRUE(host::dos::current_directory(2, dir));
  EXPECT_EQ(dir, "GAME");
}

}  // namespace
