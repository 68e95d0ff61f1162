// The game table file: its text form against the built-in table, the
// refusals with the line and key they name, and a table file put in force
// by the installer (title, directory, sizes, configuration screens, closing
// step).
#include "installer/game_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "installer/configuration.h"
#include "installer/game_table_reader.h"
#include "tests/installer/installer_fixture.h"

namespace {

namespace fs = std::filesystem;
using game_table::Problem;
using game_table::Table;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

int line_of(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// A second game's table: another title, directory and file, and a second
// menu shown only for one value of the first.
std::string other_game_text() {
  std::string t = game_table::format_table(game_table::builtin());
  t = replaced(t, "game_name = 'VELORA TRACKSTAR'", "game_name = 'ZETA QUEST'");
  t = replaced(t, "title = ['Halvorn', 'Velora', 'Trackstar']", "title = ['Zeta', 'Quest']");
  t = replaced(t, "update_title = ['Halvorn', 'Velora', 'Trackstar Update Disk']",
               "update_title = ['Zeta', 'Quest', 'Update Disk']");
  t = replaced(t, "default_target = 'C:\\KVX\\VRACE'", "default_target = 'C:\\HQ\\ZQUEST'");
  t = replaced(t, "file = 'VRCE.$$$'", "file = 'ZQ.CFG'");
  t = replaced(t, "'- Roland board -'", "'- Roland LAPC -'");
  t = replaced(t, "start_command = 'VRCE'", "start_command = 'ZQ'");
  t = replaced(t, "\n# The closing step.",
               "[[config.screen.menu]]\n"
               "heading = 'Music:'\nx = 50\ny = 2\nfield = 'speech_irq'\n"
               "options = [ { value = 5, name = '~Loud' }, { value = 6, name = 'So~ft' } ]\n"
               "depends_on = 'sound_card'\ndepends_value = 3\n"
               "\n# The closing step.");
  return t;
}

TEST(GameTableText, TheBuiltInTableReadsBackFromItsOwnText) {
  Table read;
  Problem problem;
  ASSERT_TRUE(
      game_table::read_table(game_table::format_table(game_table::builtin()), read, problem))
      << game_table::describe("builtin", problem);
  EXPECT_EQ(read, game_table::builtin());
}

TEST(GameTableText, RefusalsNameTheLineAndTheKey) {
  const std::string base = game_table::format_table(game_table::builtin());
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string line_text;  // the line the refusal names
    const char* key;
  };
  const std::string long_title(75, 'T');
  const std::string long_item = "~Full Game Installation (6.28 Mb Disk Space) and then some more!";
  const Case cases[] = {
      {"syntax", "x = 24", "x = = 24", "x = = 24", ""},
      {"missing key", "game_name = 'VELORA TRACKSTAR'\n", "", "", "game_name"},
      {"wrong kind", "x = 24", "x = '24'", "x = '24'", "config.screen[0].menu[0].x"},
      {"title wider than its box", "'Trackstar']", "'" + long_title + "']", "title = [",
       "title[2]"},
      {"menu item past 63 characters", "'~Full Game Installation (6.28 Mb Disk Space)'",
       "'" + long_item + "'", long_item, "size[0].text"},
      {"check-box text past its field", "'~SoundBlaster'",
       "'~SoundBlaster with every option one could want'", "SoundBlaster with every",
       "config.screen[0].menu[0].options[2].name"},
      {"bad 8.3 name", "file = 'VRCE.$$$'", "file = 'VRCONFIG.DATA'", "file = 'VRCONFIG.DATA'",
       "config.file"},
      {"dependency on a field no menu writes", "field = 'sound_card'\n",
       "field = 'sound_card'\ndepends_on = 'speech_irq'\ndepends_value = 1\n",
       "depends_on = 'speech_irq'", "config.screen[0].menu[0].depends_on"},
      {"copy row for a value no option has", "{ value = 3, letter = 'r' }",
       "{ value = 9, letter = 'r' }", "{ value = 9, letter = 'r' }", "closing.variants[3].value"},
      {"unknown key", "game_name =", "colour = 1\ngame_name =", "colour = 1", "colour"},
      {"field no menu names", "field = 'sound_card'", "field = 'volume'", "field = 'volume'",
       "config.screen[0].menu[0].field"},
      {"four sizes", "[update]", "[[size]]\nnumber = 3\ntext = 'x'\nbytes = 1\n\n[update]", "",
       "size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = replaced(base, c.from, c.to);
    Table table;
    Problem problem;
    ASSERT_FALSE(game_table::read_table(text, table, problem));
    EXPECT_EQ(problem.key, c.key) << problem.why;
    if (!c.line_text.empty()) {
      EXPECT_EQ(problem.line, line_of(text, c.line_text)) << problem.why;
    }
    const std::string line = game_table::describe("A:\\INSTALL.TBL", problem);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.rfind("A:\\INSTALL.TBL:" + std::to_string(problem.line) + ": ", 0), 0u) << line;
  }
}

TEST(GameTableText, SizeTextsShowTheirMegabytes) {
  struct Case {
    const char* text;
    std::int64_t bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"~Full ({MB} Mb)", 6282382, "~Full (6.28 Mb)"},
      {"~Small ({MB} Mb)", 2194956, "~Small (2.19 Mb)"},
      {"~Tiny ({MB} Mb)", 9999, "~Tiny (0.00 Mb)"},
      {"~Big ({MB} Mb)", 123456789, "~Big (123.45 Mb)"},
      {"~Unknown ({MB} Mb)", game_table::kBytesUnknown, "~Unknown ({MB} Mb)"},
      {"~Plain", 100, "~Plain"},
  };
  for (const Case& c : cases) {
    game_table::SizeItem size;
    size.text = c.text;
    size.bytes = c.bytes;
    EXPECT_EQ(game_table::size_menu_text(size), c.shown) << c.text;
  }
}

TEST(GameTableText, DosNames) {
  for (const char* good : {"VRCE.$$$", "ZQ.CFG", "A", "FULL.BAT", "X~1.B_D"})
    EXPECT_TRUE(game_table::valid_dos_name(good)) << good;
  for (const char* bad :
       {"", "TOOLONGNAME.TXT", "A.BCDE", "A.", ".CFG", "A B.C", "A\\B", "NUL", "con.txt", "A.B.C"})
    EXPECT_FALSE(game_table::valid_dos_name(bad)) << bad;
}

class GameTableFileTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    config_file = ConfigFile{0, 0, 0, 0};
  }
  void TearDown() override {
    insopt_use_table(game_table::builtin());
    config_file = ConfigFile{0, 0, 0, 0};
    InstallerTest::TearDown();
  }
};

TEST_F(GameTableFileTest, WithoutAFileTheBuiltInTableStays) {
  std::string message;
  EXPECT_EQ(insopt_load_table("A:\\", message), TableLoad::kNone);
  EXPECT_EQ(insopt_table(), game_table::builtin());
  EXPECT_STREQ(config_file_name, "VRCE.$$$");
  EXPECT_STREQ(game_title[0], "Halvorn");
}

TEST_F(GameTableFileTest, ARefusedFileNamesItselfAndLeavesTheTableInForce) {
  const std::string text = replaced(other_game_text(), "y = 2\nfield = 'speech_irq'",
                                    "y = 2\nfield = 'speech_irq'\nbogus = 1");
  write_file(floppy() / "INSTALL.TBL", text);
  std::string message;
  EXPECT_EQ(insopt_load_table("A:\\", message), TableLoad::kRefused);
  EXPECT_EQ(message, "A:\\INSTALL.TBL:" + std::to_string(line_of(text, "bogus")) +
                         ": config.screen[0].menu[1].bogus: no such key");
  EXPECT_STREQ(config_file_name, "VRCE.$$$");
}

TEST_F(GameTableFileTest, AFilePutsItsGameInForce) {
  write_file(floppy() / "INSTALL.TBL", other_game_text());
  std::string message;
  ASSERT_EQ(insopt_load_table("A:\\", message), TableLoad::kLoaded) << message;
  EXPECT_EQ(game_lines, install_update_edition ? 3 : 2);
  EXPECT_STREQ(game_title[1], "Quest");
  EXPECT_STREQ(insopt_default_target, "C:\\HQ\\ZQUEST");
  EXPECT_STREQ(default_target_path, "C:\\HQ\\ZQUEST");
  EXPECT_STREQ(config_file_name, "ZQ.CFG");
  ASSERT_EQ(config_screens, 1);
  ASSERT_EQ(config_items[0], 2);
  // The music menu hangs on the sound card field.
  EXPECT_EQ(config_list[0][0].config_field, &config_file.sound_card);
  EXPECT_EQ(config_list[0][0].config_dependency, nullptr);
  EXPECT_STREQ(config_list[0][1].name, "Music:");
  EXPECT_EQ(config_list[0][1].config_field, &config_file.speech_irq);
  EXPECT_EQ(config_list[0][1].config_dependency, &config_file.sound_card);
  EXPECT_EQ(config_list[0][1].config_dependency_value, 3);
  EXPECT_STREQ(boards[3], "- Roland LAPC -");
}

TEST_F(GameTableFileTest, TheDependentMenuComesAndGoesWithTheFirst) {
  write_file(floppy() / "INSTALL.TBL", other_game_text());
  std::string message;
  ASSERT_EQ(insopt_load_table("A:\\", message), TableLoad::kLoaded) << message;
  initialize();
  fs::create_directories(hard_disk() / "GAME");
  std::strcpy(target_path, "C:\\GAME");
  // R checks the Roland box: the dialog ends for its rebuild, and the
  // confirmation names the Roland (the music menu was not on the screen, so
  // it names nothing); Enter there brings the dialog back with the music
  // menu. L checks Loud; Enter ends on OK, Enter confirms, Enter closes
  // "Configuration File Written".
  answer_waits({0x1372, 0x1C0D, 0x266C, 0x1C0D, 0x1C0D, 0x1C0D});
  ASSERT_EQ(configuration(), 0);
  EXPECT_TRUE(any_screen_shows("- Roland LAPC -"));
  EXPECT_TRUE(any_screen_shows("Music:"));
  std::ifstream in(hard_disk() / "GAME" / "ZQ.CFG", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes, std::string("\x03\x00\x00\x00\x05\x00\x00\x00", 8));
  EXPECT_FALSE(fs::exists(hard_disk() / "GAME" / "VRCE.$$$"));
}

TEST_F(GameTableFileTest, TheClosingStepSpeaksOfTheTablesGame) {
  write_file(floppy() / "INSTALL.TBL", other_game_text());
  std::string message;
  ASSERT_EQ(insopt_load_table("A:\\", message), TableLoad::kLoaded) << message;
  const fs::path game = hard_disk() / "HQ" / "ZQUEST";
  fs::create_directories(game);
  write_file(game / "rsound.BIN", "roland driver");
  std::strcpy(target_path, "C:\\HQ\\ZQUEST");
  start_on(2, "\\HQ\\ZQUEST");
  installnum = 3;
  doneconfig = -1;
  config_file.sound_card = 3;

  const std::string capture = (root_ / "stdout.txt").string();
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 1);
  ::close(file);
  insopt_program_exit(1, target_path);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::ifstream out(capture);
  const std::string text(std::istreambuf_iterator<char>(out), {});
  EXPECT_EQ(text,
            "ZETA QUEST is now ready to play.\n\nTo play NOW, type:\nZQ\n\n"
            "To play LATER, type:\ncd C:\\HQ\\ZQUEST\nZQ\n\n");
  std::ifstream driver(game / "XSOUND.BIN");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(driver), {}), "roland driver");
}

}  // namespace
