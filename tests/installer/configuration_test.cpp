// The configuration step and the closing step on the headless machine: the
// sound dialog and its file, a table with a dependent menu for the rebuild,
// the copies the closing step makes, and the processor classes.
#include "installer/configuration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/processor.h"
#include "orladev/dialog/dialog.h"
#include "tests/installer/installer_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr host::keyboard::KeyWord kEnter = 0x1C0D;
constexpr host::keyboard::KeyWord kEscape = 0x011B;
constexpr host::keyboard::KeyWord kTab = 0x0F09;
constexpr host::keyboard::KeyWord kSpace = 0x3920;
constexpr host::keyboard::KeyWord kR = 0x1372;  // 'r'
constexpr host::keyboard::KeyWord kA = 0x1E61;  // 'a'

class ConfigurationTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    initialize();
    config_file = ConfigFile{0, 0, 0, 0};
    std::filesystem::create_directories(game_dir());
    std::strcpy(target_path, "C:\\GAME");
    host::processor::set_cpu(host::processor::Cpu::k486);
  }

  fs::path game_dir() const { return hard_disk() / "GAME"; }
  fs::path config_path() const { return game_dir() / "VRCE.$$$"; }

  std::string file_bytes(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(ConfigurationTest, ChoosesTheDeviceAndKeepsTheOtherBytes) {
  write_file(config_path(), std::string("\x01\x00\x11\x22\x33\x44\x55\x66", 8));
  // R picks the Roland box, Enter ends the dialog on OK, Enter confirms,
  // Enter closes "Configuration File Written".
  answer_waits({kR, kEnter, kEnter, kEnter});
  EXPECT_EQ(configuration(), 0);
  EXPECT_EQ(file_bytes(config_path()), std::string("\x03\x00\x11\x22\x33\x44\x55\x66", 8));
  EXPECT_TRUE(any_screen_shows("Hardware Setup Options:"));
  EXPECT_TRUE(any_screen_shows("- Roland board -"));
  EXPECT_TRUE(any_screen_shows("Is this correct ?"));
  EXPECT_TRUE(any_screen_shows("Configuration File Written"));
  EXPECT_EQ(config_file.sound_card, 3);
  EXPECT_FALSE(fs::exists(game_dir() / "VRCE.$$N")) << "no temporary left";
}

TEST_F(ConfigurationTest, DialogOutcomes) {
  struct Case {
    const char* file;  // contents of VRCE.$$$ (file_size bytes), null for none
    std::size_t file_size;
    std::vector<host::keyboard::KeyWord> keys;
    int result;
    const char* written;    // file afterwards, null: unchanged
    int sound_card;         // config_file afterwards
    const char* confirmed;  // device named in the confirmation
  } cases[] = {
      // No file: the speaker is checked; confirming writes zeros.
      {nullptr, 0, {kEnter, kEnter, kEnter}, 0, "\0\0\0\0\0\0\0\0", 0, "- P.C Speaker -"},
      // A value no box has: nothing checked, an empty name, the value kept.
      {"\x07\x00\x01\x02\x03\x04\x05\x06",
       8,
       {kEnter, kEnter, kEnter},
       0,
       "\x07\x00\x01\x02\x03\x04\x05\x06",
       7,
       "You have selected"},
      // Cancel still asks; OK there writes nothing but keeps the choice.
      {"\x00\x00\x00\x00\x00\x00\x00\x00",
       8,
       {kA, kEscape, kEnter},
       1,
       nullptr,
       1,
       "- AdLib Board -"},
      // Cancel in the confirmation brings the dialog back as it was left.
      {nullptr,
       0,
       {kA, kEnter, kEscape, kEnter, kEnter, kEnter},
       0,
       "\x01\0\0\0\0\0\0\0",
       1,
       "- AdLib Board -"},
      // A file shorter than a record counts as absent: defaults, no partial record.
      {"\x03",
       1,
       {kEnter, kEnter, kEnter, kEnter},
       0,
       "\0\0\0\0\0\0\0\0",
       0,
       "Failed to read configuration file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confirmed);
    config_file = ConfigFile{0, 0, 0, 0};
    previous_option = 0;
    fs::remove(config_path());
    const std::string before = c.file != nullptr ? std::string(c.file, c.file_size) : "";
    if (c.file != nullptr) write_file(config_path(), before);
    answer_waits(c.keys);
    EXPECT_EQ(configuration(), c.result);
    EXPECT_EQ(config_file.sound_card, c.sound_card);
    EXPECT_TRUE(any_screen_shows(c.confirmed));
    EXPECT_EQ(previous_option, c.result != 0 ? 1 : 0);
    if (c.written != nullptr) {
      EXPECT_EQ(file_bytes(config_path()), std::string(c.written, 8));
    } else {
      EXPECT_EQ(file_bytes(config_path()), before);
    }
  }
}

TEST_F(ConfigurationTest, AFileThatCannotBeWrittenIsReported) {
  fs::create_directories(game_dir() / "VRCE.$$N");  // the temporary's name is taken by a directory
  answer_waits({kEnter, kEnter, kEnter});
  EXPECT_EQ(configuration(), 1);
  EXPECT_TRUE(any_screen_shows("Failed to open configuration file."));
  EXPECT_FALSE(fs::exists(config_path()));
  EXPECT_EQ(previous_option, 1);
}

// The file is written under a temporary name and put in place; a file that
// cannot be replaced cannot be opened for writing, and nothing is left over.
TEST_F(ConfigurationTest, AFileThatCannotBeReplacedIsReported) {
  fs::create_directories(game_dir() / "VRCE.$$$" / "KEEP");  // a directory holds the name
  answer_waits({kEnter, kEnter, kEnter});
  EXPECT_EQ(configuration(), 1);
  EXPECT_TRUE(any_screen_shows("Failed to open configuration file."));
  EXPECT_FALSE(any_screen_shows("Failed to write configuration file."));
  EXPECT_TRUE(fs::is_directory(game_dir() / "VRCE.$$$" / "KEEP"));
  EXPECT_FALSE(fs::exists(game_dir() / "VRCE.$$N"));
  EXPECT_EQ(previous_option, 1);
}

// A table of our own: a second menu shown only while the first menu's field
// is 1. Toggling the first menu rebuilds the dialog with the focus kept.
TEST_F(ConfigurationTest, DependentMenuRebuildsTheDialog) {
  std::uint16_t card = 0;
  std::uint16_t port = 0;
  ConfigOption cards[2] = {{0, 0, nullptr, "~None"}, {1, 0, nullptr, "~Card"}};
  ConfigOption ports[2] = {{0x220, 0, nullptr, "Port 220 (~X)"},
                           {0x240, 0, nullptr, "Port 240 (~Y)"}};
  ConfigMenu menus[2] = {{"Device:", 2, 2, 2, &card, cards, nullptr, 0},
                         {"Port:", 2, 20, 2, &port, ports, &card, 1}};
  std::vector<std::string> seen;
  // Screen 1: only Device; Down then Space checks Card, the callback asks
  // for a rebuild; confirm; screen 2 shows Port too; Y checks Port 240; OK.
  answer_waits({0x5000 /* Down */, kSpace, kEnter, 0x1579 /* y */, kEnter, kEnter});
  EXPECT_EQ(config_hardware_dialog(menus, 2), 0);
  EXPECT_EQ(card, 1);
  EXPECT_EQ(port, 0x240);
  ASSERT_GE(screens_.size(), 4u);
  EXPECT_EQ(screens_[0].find("Port:"), std::string::npos) << "hidden while no card is chosen";
  EXPECT_NE(screens_[3].find("Port:"), std::string::npos) << screens_[3];
  EXPECT_EQ(start_menu, 0);
  EXPECT_EQ(start_option, 1) << "the rebuilt dialog starts on the box that was toggled";

  // The game's own table never asks for a rebuild.
  temp_config_menu_pointer = config_menu;
  temp_config_num_items = 1;
  DialogItem item{};
  item.class_ = 0;
  EXPECT_EQ(checkbox_callback(nullptr, &item), 0);
  item.class_ = 5;  // not a menu of the screen
  EXPECT_EQ(checkbox_callback(nullptr, &item), 0);
}

// ---- processor ------------------------------------------------------------------

TEST_F(ConfigurationTest, ProcessorClasses) {
  using Cpu = host::processor::Cpu;
  const std::pair<Cpu, int> cases[] = {
      {Cpu::k8086, 86}, {Cpu::k286, 286}, {Cpu::k386, 386}, {Cpu::k486, 486}};
  for (auto [cpu, expected] : cases) {
    host::processor::set_cpu(cpu);
    cpu_detect_type();
    EXPECT_EQ(cpu_type, expected);
  }
}

// ---- the closing step -------------------------------------------------------------

class ClosingStepTest : public ConfigurationTest {
 protected:
  void SetUp() override {
    ConfigurationTest::SetUp();
    for (const char* v : {"b", "a", "r"}) {
      for (const char* kind : {"sound.bin", "intro.bin", "ingame.bin", "credit.bin"}) {
        write_file(game_dir() / (std::string(v) + kind), std::string(v) + kind);
      }
    }
    for (const char* name :
         {"vrprefs.286", "vrprefs.386", "vrprefs.486", "full.bat", "med.bat", "small.bat"}) {
      write_file(game_dir() / name, name);
    }
    start_on(2, "\\GAME");
  }

  // Runs the closing step with its standard output caught.
  std::string run_exit(int game_present) {
    const std::string capture = (root_ / "stdout.txt").string();
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);
    ::close(file);
    insopt_program_exit(game_present, target_path);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return file_bytes(capture);
  }
  // The installed file's content, or "-" when there is none.
  std::string installed(const char* name) const {
    for (const auto& e : fs::directory_iterator(game_dir())) {
      std::string n = e.path().filename().string();
      for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (n == name) return file_bytes(e.path());
    }
    return "-";
  }
};

TEST_F(ClosingStepTest, CopiesByDeviceSizeAndConfiguration) {
  struct Case {
    int sound_card, size, done;
    const char* sound;
    const char* intro;
    const char* ingame;
    const char* credit;
    const char* batch;
  } cases[] = {
      {3, 1, -1, "rsound.bin", "rintro.bin", "ringame.bin", "rcredit.bin", "full.bat"},
      {2, 2, -1, "asound.bin", "-", "aingame.bin", "acredit.bin",
       "med.bat"},  // SoundBlaster plays AdLib
      {1, 3, -1, "asound.bin", "-", "-", "acredit.bin", "small.bat"},
      {0, 3, -1, "bsound.bin", "-", "-", "bcredit.bin", "small.bat"},
      {9, 1, -1, "-", "-", "-", "-", "full.bat"},  // a device without variant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sound_card << " " << c.size);
    for (const char* old :
         {"XSOUND.BIN", "XINTRO.BIN", "XINGAME.BIN", "XCREDIT.BIN", "VRCE.BAT", "VRPREFS.DAT"}) {
      fs::remove(game_dir() / old);
    }
    config_file.sound_card = static_cast<std::uint16_t>(c.sound_card);
    installnum = c.size;
    doneconfig = c.done;
    const std::string text = run_exit(1);
    EXPECT_EQ(installed("XSOUND.BIN"), c.sound);
    EXPECT_EQ(installed("XINTRO.BIN"), c.intro);
    EXPECT_EQ(installed("XINGAME.BIN"), c.ingame);
    EXPECT_EQ(installed("XCREDIT.BIN"), c.credit);
    EXPECT_EQ(installed("VRCE.BAT"), c.batch);
    EXPECT_EQ(installed("VRPREFS.DAT"), "vrprefs.486");
    EXPECT_EQ(text,
              "VELORA TRACKSTAR is now ready to play.\n\nTo play NOW, type:\nVRCE\n\n"
              "To play LATER, type:\ncd C:\\GAME\nVRCE\n\n");
  }
}

TEST_F(ClosingStepTest, PreferencesByProcessorAndNeverOverTheUsersOwn) {
  using Cpu = host::processor::Cpu;
  doneconfig = -1;
  installnum = 1;
  const std::pair<Cpu, const char*> cases[] = {{Cpu::k286, "vrprefs.286"},
                                               {Cpu::k386, "vrprefs.386"},
                                               {Cpu::k486, "vrprefs.486"},
                                               {Cpu::k8086, "-"}};
  for (auto [cpu, prefs] : cases) {
    fs::remove(game_dir() / "VRPREFS.DAT");
    host::processor::set_cpu(cpu);
    run_exit(1);
    EXPECT_EQ(installed("VRPREFS.DAT"), prefs);
  }
  write_file(game_dir() / "VRPREFS.DAT", "mine");
  host::processor::set_cpu(Cpu::k286);
  run_exit(1);
  EXPECT_EQ(installed("VRPREFS.DAT"), "mine");
}

TEST_F(ClosingStepTest, WithoutConfigurationInThisRunTheGamesOwnDeviceCounts) {
  doneconfig = 0;
  installnum = 0;
  fs::remove(game_dir() / "rintro.bin");
  write_file(game_dir() / "CRASH01.DAT", "film");  // a medium installation
  config_file.sound_card = 0;                      // nothing chosen in this run
  // No configuration file: nothing is copied over what the user has.
  write_file(game_dir() / "XSOUND.BIN", "the user's");
  run_exit(1);
  EXPECT_EQ(installed("XSOUND.BIN"), "the user's");
  EXPECT_EQ(installnum, 2);
  EXPECT_EQ(installed("VRCE.BAT"), "-") << "no batch file without the configuration step";

  // With one, its device's variants.
  write_file(game_dir() / "VRCE.$$$", std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8));
  run_exit(1);
  EXPECT_EQ(installed("XSOUND.BIN"), "rsound.bin");
  EXPECT_EQ(installed("XINGAME.BIN"), "ringame.bin");
  EXPECT_EQ(installed("XINTRO.BIN"), "-");
  EXPECT_EQ(installed("XCREDIT.BIN"), "-");
}

TEST_F(ClosingStepTest, NotInstalledPrintsOnlyThat) {
  installnum = 0;
  const std::string text = run_exit(0);
  EXPECT_EQ(text, install_update_edition ? "VELORA TRACKSTAR has NOT YET been updated.\n"
                                         : "VELORA TRACKSTAR has NOT YET been installed.\n");
  EXPECT_EQ(installed("XSOUND.BIN"), "-");
}

TEST_F(ClosingStepTest, ShellCharactersInThePathAreJustNames) {
  const fs::path odd = hard_disk() / "A&B" / "$(X)";
  fs::create_directories(odd);
  for (const auto& e : fs::directory_iterator(game_dir()))
    fs::copy(e.path(), odd / e.path().filename());
  std::strcpy(target_path, "C:\\A&B\\$(X)");
  ASSERT_TRUE(host::dos::change_directory("C:\\A&B\\$(X)"));
  config_file.sound_card = 1;
  installnum = 1;
  doneconfig = -1;
  EXPECT_EQ(closing_copy_command("C:\\A&B\\$(X)", 1, 0),
            "COPY C:\\A&B\\$(X)\\asound.BIN C:\\A&B\\$(X)\\xsound.bin >NUL");
  run_exit(1);
  std::ifstream in(odd / "XSOUND.BIN");
  std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copied, "asound.bin");
}

// ---- the update edition's memory warning ---------------------------------------------

TEST_F(ConfigurationTest, MemoryWarningBelow600000Bytes) {
  for (auto [memory, warned] : {std::pair{599999, true}, std::pair{600000, false}}) {
    startup_free_memory = memory;
    answer_waits({kEnter});
    EXPECT_EQ(insopt_after_configuration(0, -1, target_path), 0);
    const bool warning = any_screen_shows("MEMORY WARNING!");
    EXPECT_EQ(warning, install_update_edition && warned) << memory;
    if (warning) {
      EXPECT_TRUE(
          any_screen_shows("Your system has only 599999 bytes of free conventional memory"));
      EXPECT_TRUE(any_screen_shows("available, and VRCE requires 600000 bytes."));
    }
  }
}

}  // namespace
