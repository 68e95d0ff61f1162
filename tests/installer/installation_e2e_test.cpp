// Whole installations in a real terminal: the demo game made into a disk set
// of two disks by mkdisks, drive A: a changer over them, C: a scratch folder,
// the installer started from disk 1 and driven by keys as a user would.
#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "installer_tmux.h"

namespace {

namespace fs = std::filesystem;
using installer_tmux::ScreenTest;
using installer_tmux::sh;
using installer_tmux::shell_quote;

class InstallationInTmux : public installer_tmux::InstallerInTmux {
 protected:
  void prepare() override {
    const std::string make = std::string(KIT_SOURCE_DIR) + "/demo/make-disks.sh";
    std::string out;
    ASSERT_TRUE(
        sh(shell_quote(make) + " " + shell_quote(KIT_BIN_DIR) + " " + shell_quote(set().string()),
           &out))
        << out;
    ASSERT_TRUE(fs::exists(set() / "DISK2")) << "the demo set spans two disks:\n" << out;
    ASSERT_FALSE(fs::exists(set() / "DISK3")) << out;
    adjust_set();
  }
  // Changes to the set before the run.
  virtual void adjust_set() {}

  fs::path set() const { return work_ / "set"; }
  // The game as make-disks.sh put it on the disks: the demo tree and the
  // intro show.
  fs::path game_source() const { return set() / "GAME"; }
  fs::path game() const { return work_ / "c" / "KVX" / "VRACE"; }
  std::string start_dir() const override { return (set() / "DISK1").string(); }
  std::string drive_map() const override {
    return "A=" + changer() + ";C=" + (work_ / "c").string();
  }
  virtual std::string changer() const {
    return (set() / "DISK1").string() + "|" + (set() / "DISK2").string();
  }
  std::string environment() const override { return "HOSTDOS_CWD='A:\\' " + extra_environment(); }
  virtual std::string extra_environment() const { return ""; }
  std::string program() const override {
    return (set() / "DISK1" / (update_edition() ? "UPDATE.EXE" : "INSTALL.EXE")).string();
  }

  // From the menu: item 1, drive A:, the default target (or `path` typed
  // over it); waits for the given screen.
  std::string choose_installation(const ScreenTest& until, const std::string& path = "") {
    keys("Enter");
    EXPECT_NE(wait_for(shows("Select the letter of the floppy drive")).find("floppy drive"),
              std::string::npos);
    keys("Enter");
    EXPECT_NE(wait_for(shows("Path:")).find("C:\\KVX\\VRACE"), std::string::npos);
    if (!path.empty()) bytes(path);
    keys("Enter");
    return wait_for(until);
  }
  // The same from the start, past README.NOW.
  std::string start_installation(const ScreenTest& until) {
    to_menu();
    return choose_installation(until);
  }
  // The installation up to the critical-error box: at the disk-2 prompt the
  // changer is turned past disk 2 to its empty position and Enter pressed.
  std::string to_drive_not_ready() {
    std::string s = start_installation(shows("Please insert disk 2"));
    EXPECT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
    keys("F12 F12");
    keys("Enter");
    s = wait_for(shows("Drive not ready error reading device."));
    EXPECT_NE(s.find("Drive not ready error reading device."), std::string::npos) << s;
    return s;
  }
  // F12 and Enter at a disk prompt.
  void next_disk() {
    keys("F12");
    keys("Enter");
  }
  // Back at the menu: Escape ends the program normally.
  void leave_from_menu() {
    wait_for(shows(menu_title()));
    keys("Escape");
    EXPECT_EQ(exit_status(), "0");
  }

  // Every file of the demo game is in the target under its DOS name, byte
  // for byte, with its modification time in DOS's two-second steps; besides
  // them only what the closing step makes.
  void expect_game_installed() {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game_source())) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const fs::path installed = game() / dos_name(fs::relative(entry.path(), game_source()));
      SCOPED_TRACE(installed.string());
      ASSERT_TRUE(fs::exists(installed));
      EXPECT_EQ(contents(installed), contents(entry.path()));
      struct stat source_stat {};
      struct stat installed_stat {};
      ASSERT_EQ(::stat(entry.path().c_str(), &source_stat), 0);
      ASSERT_EQ(::stat(installed.c_str(), &installed_stat), 0);
      EXPECT_EQ(installed_stat.st_mtime, source_stat.st_mtime - source_stat.st_mtime % 2);
    }
    EXPECT_GT(files, 10);
    for (const auto& entry : fs::recursive_directory_iterator(game())) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), game()).string();
      if (made_at_the_end(relative)) continue;
      EXPECT_FALSE(source_of(relative).empty()) << "stray file " << relative;
    }
  }
  // What the closing step writes into the game folder.
  static bool made_at_the_end(const std::string& relative) {
    static const std::set<std::string> kMadeAtTheEnd = {"XSOUND.BIN",  "XINTRO.BIN", "XINGAME.BIN",
                                                        "XCREDIT.BIN", "VRCE.$$$",   "VRPREFS.DAT",
                                                        "VRCE.BAT"};
    return kMadeAtTheEnd.count(relative) != 0;
  }
  // VR.EXE, run from anywhere, plays the installed intro headless to its
  // end: every picture, the tune and the music driver read from the game
  // folder, no problem line, exit status 0.
  void expect_intro_plays() {
    std::string out;
    const bool ok = sh("cd / && HOSTDOS_VIDEO=none INTROPLAY=" +
                           shell_quote(std::string(KIT_BIN_DIR) + "/introplay") + " sh " +
                           shell_quote((game() / "VR.EXE").string()),
                       &out);
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(out.find("the intro plays; any key ends it."), std::string::npos) << out;
    EXPECT_EQ(out.find("introplay:"), std::string::npos) << out;
  }
  static fs::path dos_name(const fs::path& relative) {
    std::string s = relative.string();
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // The demo game's file installed as `installed` (its DOS name), or empty.
  fs::path source_of(const std::string& installed) const {
    for (const auto& entry : fs::recursive_directory_iterator(game_source())) {
      if (dos_name(fs::relative(entry.path(), game_source())).string() == installed)
        return entry.path();
    }
    return {};
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The success box, the sound device (the one offered), the menu again,
  // then the way out.
  void finish_successfully() {
    std::string s = wait_for(shows("Hard Disk Installation SUCCESSFUL."));
    ASSERT_NE(s.find("Hard Disk Installation SUCCESSFUL."), std::string::npos) << s;
    keys("Enter");
    configure("Enter");
    leave_from_menu();
  }
  // The configuration step: `choice` keys in the dialog (the four boxes are
  // there), then the confirmation naming `device`, then the file written.
  void configure(const std::string& choice, const std::string& device = "") {
    std::string s = wait_for(shows("Hardware Setup Options:"));
    ASSERT_NE(s.find("Sound Device:"), std::string::npos) << s;
    for (const char* box :
         {"P.C Speaker", "AdLib sound card", "SoundBlaster", "Roland MT-32/LAPC-1"}) {
      EXPECT_NE(s.find(box), std::string::npos) << box << "\n" << s;
    }
    keys(choice);
    s = wait_for(shows("Is this correct ?"));
    ASSERT_NE(s.find("You have selected"), std::string::npos) << s;
    EXPECT_NE(s.find(device), std::string::npos) << s;
    keys("Enter");
    s = wait_for(shows("Configuration File Written"));
    ASSERT_NE(s.find("Configuration File Written"), std::string::npos) << s;
    keys("Enter");
  }
  void expect_incomplete() {
    std::string s = wait_for(shows("WARNING: INSTALL INCOMPLETE"));
    EXPECT_NE(s.find("WARNING: INSTALL INCOMPLETE"), std::string::npos) << s;
    EXPECT_NE(s.find("before you will be able to play the game."), std::string::npos) << s;
    keys("Enter");
    s = wait_for(shows(menu_title()));
    EXPECT_NE(s.find(menu_title()), std::string::npos) << s;
    EXPECT_NE(s.find("Halvorn Hard Disk Installation Utility"), std::string::npos)
        << "the information box is back:\n"
        << s;
    leave_from_menu();
  }
};

TEST_F(InstallationInTmux, AcrossTwoDisksToSuccess) {
  std::string s = start_installation(shows("Please insert disk 2"));
  ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
  EXPECT_NE(s.find("Progress Report"), std::string::npos) << s;
  EXPECT_NE(s.find(update_edition() ? "Update: " : "Installation: "), std::string::npos) << s;
  EXPECT_NE(s.find("Current Disk: "), std::string::npos) << s;
  EXPECT_NE(s.find("Installing to C:\\KVX\\VRACE"), std::string::npos) << s;
  EXPECT_NE(s.find("File: "), std::string::npos) << s;
  EXPECT_NE(s.find("\u263B\u263B\u263B"), std::string::npos) << "the bars have grown:\n" << s;
  next_disk();
  finish_successfully();
  expect_game_installed();
  expect_intro_plays();
}

TEST_F(InstallationInTmux, RefusedPathsAndTheWayBackToTheMenu) {
  to_menu();
  std::string s = choose_installation(shows("Never, ever, install programs"), "C:\\");
  EXPECT_NE(s.find("to your root directory!  Press"), std::string::npos) << s;
  keys("Enter");
  wait_for(shows("Path:"));
  bytes("C:\\GAMES\\VR.1");
  keys("Enter");
  s = wait_for(shows("The following path is not valid:"));
  EXPECT_NE(s.find("C:\\GAMES\\VR.1"), std::string::npos) << s;
  keys("Enter");
  s = wait_for(shows("Path:"));
  EXPECT_NE(s.find("C:\\KVX\\VRACE"), std::string::npos) << "the default comes back:\n" << s;
  keys("Escape");
  s = wait_for(shows(menu_title()));
  EXPECT_NE(s.find(menu_title()), std::string::npos) << s;
  leave_from_menu();
  EXPECT_FALSE(fs::exists(work_ / "c" / "GAMES"));
}

TEST_F(InstallationInTmux, EscapeAtTheDiskPromptLeavesItIncomplete) {
  std::string s = start_installation(shows("Please insert disk 2"));
  ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
  keys("Escape");
  expect_incomplete();
  // Nothing half-written stands under a final name.
  for (const auto& entry : fs::recursive_directory_iterator(game())) {
    if (!entry.is_regular_file()) continue;
    const fs::path source = source_of(fs::relative(entry.path(), game()).string());
    ASSERT_FALSE(source.empty()) << entry.path();
    EXPECT_EQ(contents(entry.path()), contents(source)) << entry.path();
  }
}

// The drive emptied while the copier reads from it: the critical-error box
// with DOS's answers; the right disk and Retry go on to success.
TEST_F(InstallationInTmux, DriveNotReadyThenRetryWithTheRightDisk) {
  const std::string s = to_drive_not_ready();
  ASSERT_FALSE(HasFailure());
  for (const char* button : {"Retry", "Ignore", "Fail", "Abort"}) {
    EXPECT_NE(s.find(button), std::string::npos) << button << "\n" << s;
  }
  keys("F12 F12");  // round to disk 2
  keys("Enter");    // Retry has the focus
  finish_successfully();
  expect_game_installed();
}

TEST_F(InstallationInTmux, DriveNotReadyThenAbort) {
  to_drive_not_ready();
  ASSERT_FALSE(HasFailure());
  keys("a");
  expect_incomplete();
}

// Fail in the critical-error box: the copier's open fails, it asks for the
// disk again, and the right disk goes on to success.
TEST_F(InstallationInTmux, DriveNotReadyThenFailAsksForTheDiskAgain) {
  to_drive_not_ready();
  ASSERT_FALSE(HasFailure());
  keys("f");
  const std::string s = wait_for(hides("Drive not ready"));
  ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
  next_disk();  // the empty position back to disk 1 ...
  keys("F12");  // ... and on to disk 2
  keys("Enter");
  finish_successfully();
  expect_game_installed();
}

// Medium and Small installations copy what game.sizes gives their size and
// nothing it keeps for the larger ones.
class SizedInstallation : public InstallationInTmux {
 protected:
  // 2 medium, 3 small: that many items down the menu from Full.
  void install_size(int size) {
    if (update_edition()) GTEST_SKIP() << "the update edition has one installation item";
    to_menu();
    for (int i = 1; i < size; ++i) keys("Down");
    std::string s = choose_installation(shows("Please insert disk 2"));
    ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
    next_disk();
    finish_successfully();
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(game())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), game()).string();
      if (made_at_the_end(name)) continue;
      installed.insert(name);
      EXPECT_EQ(contents(entry.path()), contents(source_of(name))) << name;
    }
    EXPECT_EQ(installed, files_of_size(size));
  }
  // The DOS names of the game's files an installation of `size` copies.
  std::set<std::string> files_of_size(int size) const {
    std::map<std::string, std::string> sizes;  // DOS name: the sizes that get it
    std::ifstream in(std::string(KIT_SOURCE_DIR) + "/demo/game.sizes");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string name;
      std::string digits;
      fields >> name >> digits;
      sizes[dos_name(name).string()] = digits;
    }
    EXPECT_FALSE(sizes.empty());
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(game_source())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = dos_name(fs::relative(entry.path(), game_source())).string();
      const auto listed = sizes.find(name);
      if (listed == sizes.end() ||
          listed->second.find(static_cast<char>('0' + size)) != std::string::npos) {
        files.insert(name);
      }
    }
    return files;
  }
};

TEST_F(SizedInstallation, Medium) {
  install_size(2);
}

TEST_F(SizedInstallation, Small) {
  install_size(3);
}

// A name of the game taken in the target by a directory: the copier's error
// line stands in its box until a key, then the installation is incomplete.
class NameTakenInTheTarget : public InstallationInTmux {
  void adjust_set() override {
    fs::create_directories(game() / "DATA" / "TRACKS" / "TRACK03.TRK");
    std::ofstream(game() / "NOTES.TXT") << "the user's notes\n";
  }
};

TEST_F(NameTakenInTheTarget, TheCopiersErrorWaitsForAKey) {
  to_menu();
  std::string s = choose_installation(shows("This directory already contains files:"));
  ASSERT_NE(s.find("This directory already contains files:"), std::string::npos) << s;
  keys("y");
  s = wait_for([](const std::string& screen) {
    return screen.find("Please insert disk 2") != std::string::npos ||
           screen.find("Error: ") != std::string::npos;
  });
  if (s.find("Please insert disk 2") != std::string::npos) {
    next_disk();
    s = wait_for(shows("Error: "));
  }
  ASSERT_NE(s.find("Error: cannot replace"), std::string::npos) << s;
  EXPECT_NE(s.find("TRACK03.TRK"), std::string::npos) << s;
  s = wait_for(shows("Error: "));  // the box waits for the key
  ASSERT_NE(s.find("Error: "), std::string::npos) << s;
  keys("Space");
  expect_incomplete();
  EXPECT_TRUE(fs::is_directory(game() / "DATA" / "TRACKS" / "TRACK03.TRK"));
}

class WithoutCopier : public InstallationInTmux {
  void adjust_set() override { fs::remove(set() / "DISK1" / "RIVERER.EXE"); }
};

TEST_F(WithoutCopier, FailsToSpawn) {
  std::string s = start_installation(shows("Failed to spawn RIVERER.EXE"));
  ASSERT_NE(s.find("Failed to spawn RIVERER.EXE"), std::string::npos) << s;
  keys("Enter");
  expect_incomplete();
}

// Started from the hard disk with the floppy drive empty: the installer's
// own disk prompt, no critical error.
class FromAnEmptyDrive : public InstallationInTmux {
  std::string changer() const override { return "|" + InstallationInTmux::changer(); }
  std::string start_dir() const override { return (work_ / "c").string(); }
  std::string environment() const override { return "HOSTDOS_CWD='C:\\'"; }
};

TEST_F(FromAnEmptyDrive, AsksForTheFirstDisk) {
  std::string s = wait_for(shows(menu_title()));
  ASSERT_NE(s.find(menu_title()), std::string::npos) << s;
  s = choose_installation(shows("Please insert disk A in drive 'A' and press ENTER..."));
  ASSERT_NE(s.find("Please insert disk A in drive 'A' and press ENTER..."), std::string::npos) << s;
  EXPECT_EQ(s.find("error"), std::string::npos) << s;
  keys("Enter");  // still empty: asked again
  s = wait_for(shows("Please insert disk A in drive 'A'"));
  EXPECT_EQ(s.find("error"), std::string::npos) << s;
  next_disk();
  s = wait_for(shows("Please insert disk 2"));
  ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
  next_disk();
  finish_successfully();
  expect_game_installed();
}

class ShortOfSpace : public InstallationInTmux {
  std::string extra_environment() const override { return "HOSTDOS_FREE=C=5000000"; }
};

TEST_F(ShortOfSpace, WarnsAndNoStops) {
  std::string s = start_installation(shows("DISK SPACE WARNING!"));
  ASSERT_NE(s.find("DISK SPACE WARNING!"), std::string::npos) << s;
  EXPECT_NE(s.find("Drive C reports only 4999680 bytes available."), std::string::npos) << s;
  keys("n");
  s = wait_for(shows(menu_title()));
  EXPECT_NE(s.find(menu_title()), std::string::npos) << s;
  leave_from_menu();
  EXPECT_FALSE(fs::exists(game() / "VR.EXE"));
}

// ---- the configuration and closing steps after a whole installation ----------------

namespace closing {

class ConfiguredInstallation : public InstallationInTmux {
 protected:
  // Installs across both disks, chooses `device_key` in the sound dialog,
  // leaves, and returns the terminal once the closing text is there.
  std::string install_and_leave(const std::string& path, const std::string& device_key,
                                const std::string& device_name) {
    to_menu();
    std::string s = choose_installation(shows("Please insert disk 2"), path);
    EXPECT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
    next_disk();
    s = wait_for(shows("Hard Disk Installation SUCCESSFUL."));
    EXPECT_NE(s.find("Hard Disk Installation SUCCESSFUL."), std::string::npos) << s;
    keys("Enter");
    configure(device_key + " Enter", device_name);
    leave_from_menu();
    return wait_for(shows("VRCE\n\n"));
  }
  // The installed file, named by its DOS name in `dir`.
  static std::string installed(const fs::path& dir, const char* name) {
    return fs::exists(dir / name) ? contents(dir / name) : "(missing " + std::string(name) + ")";
  }
  std::string demo(const char* name) const { return contents(game_source() / name); }
  void expect_closing_text(const std::string& s, const std::string& dir) {
    for (const std::string& line :
         {std::string("VELORA TRACKSTAR is now ready to play."), std::string("To play NOW, type:"),
          std::string("To play LATER, type:"), "cd " + dir, std::string("VRCE")}) {
      EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    }
  }
  void expect_variant(const fs::path& dir, char variant, const char* prefs) {
    const std::string v(1, variant);
    EXPECT_EQ(installed(dir, "XSOUND.BIN"), demo((v + "sound.bin").c_str()));
    EXPECT_EQ(installed(dir, "XINTRO.BIN"), demo((v + "intro.bin").c_str()));
    EXPECT_EQ(installed(dir, "XINGAME.BIN"), demo((v + "ingame.bin").c_str()));
    EXPECT_EQ(installed(dir, "XCREDIT.BIN"), demo((v + "credit.bin").c_str()));
    EXPECT_EQ(installed(dir, "VRCE.BAT"), demo("full.bat"));
    EXPECT_EQ(installed(dir, "VRPREFS.DAT"), demo(prefs));
  }
};

TEST_F(ConfiguredInstallation, RolandAndTheClosingText) {
  const std::string s = install_and_leave("", "r", "- Roland board -");
  expect_closing_text(s, "C:\\KVX\\VRACE");
  EXPECT_EQ(installed(game(), "VRCE.$$$"), std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8));
  expect_variant(game(), 'r', "vrprefs.486");
}

class On286 : public ConfiguredInstallation {
  std::string extra_environment() const override { return "HOSTDOS_CPU=286"; }
};

TEST_F(On286, ThePreferencesOfA286) {
  install_and_leave("", "a", "- AdLib Board -");
  expect_variant(game(), 'a', "vrprefs.286");
}

// Characters DOS allows in names but a shell would act on: the path is only
// ever a name to the built-in COPY.
TEST_F(ConfiguredInstallation, ShellCharactersInTheTarget) {
  const std::string s = install_and_leave("C:\\A&B\\$(X)", "s", "- SoundBlaster -");
  expect_closing_text(s, "C:\\A&B\\$(X)");
  const fs::path dir = work_ / "c" / "A&B" / "$(X)";
  EXPECT_EQ(installed(dir, "VRCE.$$$"), std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8));
  expect_variant(dir, 'a', "vrprefs.486");
  EXPECT_FALSE(fs::exists(game())) << "nothing went to the default directory";
}

// A target relative to the drive's current directory: the files, the
// closing text and the sound variants all go to the one directory it named.
TEST_F(ConfiguredInstallation, ARelativeTarget) {
  const std::string s = install_and_leave("C:GAMES", "r", "- Roland board -");
  expect_closing_text(s, "C:\\GAMES\n");
  const fs::path dir = work_ / "c" / "GAMES";
  expect_variant(dir, 'r', "vrprefs.486");
  EXPECT_FALSE(fs::exists(dir / "GAMES")) << "nothing went under the game directory";
}

// A second run started in the game directory: "Reconfigure Hardware Options"
// is offered first and changes only the device bytes of the file.
class Reconfigure : public ConfiguredInstallation {
 protected:
  void adjust_set() override {
    fs::create_directories(game());
    for (const auto& entry : fs::recursive_directory_iterator(game_source())) {
      if (!entry.is_regular_file()) continue;
      const fs::path to = game() / dos_name(fs::relative(entry.path(), game_source()));
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
    }
    std::ofstream(game() / "VRCE.$$$", std::ios::binary)
        << std::string("\x03\x00\x11\x22\x33\x44\x55\x66", 8);
    std::ofstream(game() / "VRPREFS.DAT", std::ios::binary) << "the user's own";
  }
  std::string start_dir() const override { return game().string(); }
  std::string environment() const override { return "HOSTDOS_CWD='C:\\KVX\\VRACE'"; }
};

TEST_F(Reconfigure, ChangesOnlyTheDeviceAndCopiesItsVariants) {
  to_menu();
  ASSERT_TRUE(highlight_on("Reconfigure Hardware Options")) << screen();
  keys("Enter");
  configure("a Enter", "- AdLib Board -");
  leave_from_menu();
  const std::string s = wait_for(shows("VRCE\n\n"));
  expect_closing_text(s, "C:\\KVX\\VRACE");
  EXPECT_EQ(installed(game(), "VRCE.$$$"), std::string("\x01\x00\x11\x22\x33\x44\x55\x66", 8));
  EXPECT_EQ(installed(game(), "XSOUND.BIN"), demo("asound.bin"));
  EXPECT_EQ(installed(game(), "XINTRO.BIN"), demo("aintro.bin"))
      << "rintro.bin marks a full installation";
  EXPECT_EQ(installed(game(), "VRCE.BAT"), demo("full.bat"));
  EXPECT_EQ(installed(game(), "VRPREFS.DAT"), "the user's own");
}

// The update edition's warning when memory is short, after the device is chosen.
class ShortOfMemory : public Reconfigure {
 protected:
  std::string environment() const override {
    return Reconfigure::environment() + " HOSTDOS_MEMORY=" + memory();
  }
  // The installer counts its own 32 KiB block (and its header) with the free
  // memory: 567,216 free bytes make exactly 600,000, and the arena's
  // paragraphs make 599,984 the nearest figure below.
  virtual std::string memory() const { return "567200"; }

  // Item 4 with the device offered, confirmed; the memory warning in between
  // when `warned`.
  void reconfigure_with_memory_check(bool warned) {
    to_menu();
    keys("Enter");
    wait_for(shows("Hardware Setup Options:"));
    keys("Enter");
    wait_for(shows("Is this correct ?"));
    keys("Enter");
    std::string s = wait_for(shows(warned ? "MEMORY WARNING!" : "Configuration File Written"));
    if (warned) {
      EXPECT_NE(s.find("Your system has only 599984 bytes of free conventional memory"),
                std::string::npos)
          << s;
      keys("Enter");
      s = wait_for(shows("Configuration File Written"));
    }
    EXPECT_NE(s.find("Configuration File Written"), std::string::npos) << s;
    EXPECT_EQ(s.find("MEMORY WARNING!"), std::string::npos) << s;
    keys("Enter");
    leave_from_menu();
  }
};
class EnoughMemory : public ShortOfMemory {
  std::string memory() const override { return "567216"; }
};

TEST_F(ShortOfMemory, WarnsInTheUpdateEdition) {
  reconfigure_with_memory_check(update_edition());
}

TEST_F(EnoughMemory, NoWarning) {
  reconfigure_with_memory_check(false);
}

// ---- straight from floppy images -------------------------------------------------------

// The demo game with a large music file, as 160K FAT12 images (small stand-ins
// for the programs on disk 1, which no floppy holds); the installer and the
// copier run from the C: folder, A: is a changer over the images.
class FromImages : public ConfiguredInstallation {
 protected:
  void prepare() override {
    fs::copy(demo_game(), source(), fs::copy_options::recursive);
    std::string music(250000, '\0');
    for (std::size_t i = 0; i < music.size(); ++i) music[i] = static_cast<char>((i * 7919u) >> 5);
    std::ofstream(source() / "MUSIC.DAT", std::ios::binary) << music;
    const fs::path standins = work_ / "standins";
    fs::create_directories(standins);
    for (const char* p : {"riverer", "install", "update"}) std::ofstream(standins / p) << p << "\n";
    std::string out;
    ASSERT_TRUE(sh(shell_quote(std::string(KIT_BIN_DIR) + "/mkdisks") +
                       " --images --disk-size 163840 --sizes " +
                       shell_quote(std::string(KIT_SOURCE_DIR) + "/demo/game.sizes") +
                       " --programs " + shell_quote(standins.string()) + " --name VRACE " +
                       shell_quote(source().string()) + " " + shell_quote(set().string()),
                   &out))
        << out;
    ASSERT_TRUE(fs::exists(set() / "DISK2.IMG")) << out;
    fs::copy_file(std::string(KIT_BIN_DIR) + "/riverer", work_ / "c" / "RIVERER.EXE");
  }
  fs::path source() const { return work_ / "game"; }
  std::string changer() const override {
    std::string map = (set() / "DISK1.IMG").string();
    for (int n = 2; fs::exists(set() / ("DISK" + std::to_string(n) + ".IMG")); ++n) {
      map += "|" + (set() / ("DISK" + std::to_string(n) + ".IMG")).string();
    }
    return map;
  }
  std::string start_dir() const override { return (work_ / "c").string(); }
  std::string environment() const override { return "HOSTDOS_CWD='C:\\'"; }
  std::string program() const override { return program_; }
};

TEST_F(FromImages, AWholeInstallation) {
  std::string s = wait_for(shows(menu_title()));
  ASSERT_NE(s.find(menu_title()), std::string::npos) << s;
  s = choose_installation(shows("Please insert disk 2"));
  ASSERT_NE(s.find("Please insert disk 2"), std::string::npos) << s;
  for (int disk = 3; fs::exists(set() / ("DISK" + std::to_string(disk - 1) + ".IMG")); ++disk) {
    next_disk();
    if (!fs::exists(set() / ("DISK" + std::to_string(disk) + ".IMG"))) break;
    s = wait_for(shows("Please insert disk " + std::to_string(disk)));
    ASSERT_NE(s.find("Please insert disk " + std::to_string(disk)), std::string::npos) << s;
  }
  s = wait_for(shows("Hard Disk Installation SUCCESSFUL."));
  ASSERT_NE(s.find("Hard Disk Installation SUCCESSFUL."), std::string::npos) << s;
  keys("Enter");
  configure("Enter");
  leave_from_menu();
  for (const auto& entry : fs::recursive_directory_iterator(source())) {
    if (!entry.is_regular_file()) continue;
    const fs::path installed = game() / dos_name(fs::relative(entry.path(), source()));
    SCOPED_TRACE(installed.string());
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_EQ(contents(installed), contents(entry.path()));
  }
}

}  // namespace closing

}  // namespace
