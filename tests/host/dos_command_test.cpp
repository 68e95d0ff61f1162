// The built-in command interpreter: COPY as the kit uses it, redirection,
// the other internal commands and unknown commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/clock.h"
#include "host/dos.h"
#include "host/keyboard.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

std::string g_out;
void capture(std::uint8_t c) {
  g_out += static_cast<char>(c);
}

class DosCommand : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    g_out.clear();
    map_c();
    dos::set_console_output_hook(capture);
  }
  void TearDown() override {
    host::keyboard::reset();
    DosWorld::TearDown();
  }
};

TEST_F(DosCommand, CopyAsTheClosingStepDoesIt) {
  put("c/KVX/VRACE/asound.BIN", "adlib driver");
  put("c/KVX/VRACE/xsound.bin", "old driver");
  EXPECT_EQ(dos::run_command("COPY C:\\KVX\\VRACE\\asound.BIN C:\\KVX\\VRACE\\xsound.bin >NUL"), 0);
  EXPECT_EQ(get("c/KVX/VRACE/xsound.bin"),
            "adlib driver");  // the existing file keeps its host name
  EXPECT_EQ(g_out, "");       // >NUL swallowed the message
  ASSERT_TRUE(dos::change_directory("\\KVX\\VRACE"));
  put("c/KVX/VRACE/vrprefs.386", "prefs");
  EXPECT_EQ(dos::run_command("copy vrprefs.386 vrprefs.dat >nul"), 0);
  EXPECT_EQ(get("c/KVX/VRACE/VRPREFS.DAT"), "prefs");
  EXPECT_EQ(g_out, "");
}

TEST_F(DosCommand, CopyReportsAndFailsOnAMissingSource) {
  EXPECT_NE(dos::run_command("COPY NOTHERE.BIN X.BIN"), 0);
  EXPECT_EQ(g_out, "File not found - NOTHERE.BIN\r\n        0 file(s) copied\r\n");
  EXPECT_FALSE(exists("c/X.BIN"));
  g_out.clear();
  EXPECT_NE(dos::run_command("COPY NOTHERE.BIN X.BIN>NUL"), 0);
  EXPECT_EQ(g_out, "");
}

TEST_F(DosCommand, CopyMessagesWithoutRedirection) {
  put("c/a.txt", "A");
  EXPECT_EQ(dos::run_command("COPY A.TXT B.TXT"), 0);
  EXPECT_EQ(g_out, "        1 file(s) copied\r\n");
  EXPECT_EQ(get("c/B.TXT"), "A");
}

TEST_F(DosCommand, CopyWildcardsIntoADirectoryAndByTemplate) {
  put("c/src/one.dat", "1");
  put("c/src/two.dat", "2");
  put("c/src/skip.txt", "x");
  mkdir("c/dst");
  EXPECT_EQ(dos::run_command("COPY SRC\\*.DAT DST"), 0);
  EXPECT_EQ(get("c/dst/ONE.DAT"), "1");
  EXPECT_EQ(get("c/dst/TWO.DAT"), "2");
  EXPECT_FALSE(exists("c/dst/SKIP.TXT"));
  EXPECT_EQ(g_out, "C:\\SRC\\ONE.DAT\r\nC:\\SRC\\TWO.DAT\r\n        2 file(s) copied\r\n");
  EXPECT_EQ(dos::run_command("COPY SRC\\*.DAT DST\\*.BAK >NUL"), 0);
  EXPECT_EQ(get("c/dst/ONE.BAK"), "1");
  EXPECT_EQ(get("c/dst/TWO.BAK"), "2");
  EXPECT_EQ(dos::run_command("COPY SRC C:\\DST\\ >NUL"),
            0);  // a directory as source: all its files
  EXPECT_EQ(get("c/dst/SKIP.TXT"), "x");
}

TEST_F(DosCommand, CopyToTheCurrentDirectoryWhenNoTargetIsGiven) {
  put("c/src/f.bin", "data");
  mkdir("c/here");
  ASSERT_TRUE(dos::change_directory("HERE"));
  EXPECT_EQ(dos::run_command("COPY \\SRC\\F.BIN"), 0);
  EXPECT_EQ(get("c/here/F.BIN"), "data");
}

TEST_F(DosCommand, CopyJoinsSeveralSourcesIntoOneFile) {
  put("c/a.txt", "A");
  put("c/b.txt", "B");
  EXPECT_EQ(dos::run_command("COPY A.TXT+B.TXT AB.TXT >NUL"), 0);
  EXPECT_EQ(get("c/AB.TXT"), "AB");
  EXPECT_EQ(dos::run_command("COPY ?.TXT ALL.DOC >NUL"), 0);
  EXPECT_EQ(get("c/ALL.DOC"), "AB");
}

TEST_F(DosCommand, CopyOntoItselfChangesNothing) {
  put("c/a.txt", "keep me");
  EXPECT_NE(dos::run_command("COPY A.TXT a.txt"), 0);
  EXPECT_EQ(get("c/a.txt"), "keep me");
  EXPECT_EQ(g_out, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
}

TEST_F(DosCommand, CopyKeepsTheDateAndTheHostExecuteBit) {
  put("c/tool", "#!");
  ::chmod(at("c/tool").c_str(), 0755);
  dos::Handle h = -1;
  ASSERT_TRUE(dos::open("TOOL", dos::Access::kRead, h));
  const std::uint16_t time = (10 << 11) | (20 << 5);
  const std::uint16_t date = ((1994 - 1980) << 9) | (3 << 5) | 9;
  ASSERT_TRUE(dos::set_file_time(h, time, date));
  dos::close(h);
  EXPECT_EQ(dos::run_command("COPY TOOL RIVERER.EXE >NUL"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(at("c/RIVERER.EXE").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  dos::FindRecord r;
  ASSERT_TRUE(dos::find_first("RIVERER.EXE", 0, r));
  EXPECT_EQ(r.time, time);
  EXPECT_EQ(r.date, date);
}

TEST_F(DosCommand, CopyIntoAMissingDirectoryFails) {
  put("c/a.txt", "A");
  EXPECT_NE(dos::run_command("COPY A.TXT NODIR\\B.TXT"), 0);
  EXPECT_EQ(g_out, "Invalid directory\r\n        0 file(s) copied\r\n");
}

TEST_F(DosCommand, OutputRedirectedToAFileAndAppended) {
  EXPECT_EQ(dos::run_command("ECHO hello > out.txt"), 0);
  EXPECT_EQ(dos::run_command("ECHO again>>OUT.TXT"), 0);
  EXPECT_EQ(get("c/OUT.TXT"), "hello\r\nagain\r\n");
  EXPECT_EQ(g_out, "");
  EXPECT_EQ(dos::console_output_hook(), capture);  // the caller's hook is back
}

// A device name is the device wherever it is written: with a drive, in a
// directory, with an extension. Output to CON reaches the console and makes
// no file; output to NUL vanishes.
TEST_F(DosCommand, RedirectionToADeviceByAnyPathIsTheDevice) {
  mkdir("c/SUB");
  for (const char* target : {"CON", "C:CON", "SUB\\CON", "C:\\SUB\\con.txt", "con.bat"}) {
    SCOPED_TRACE(target);
    g_out.clear();
    EXPECT_EQ(dos::run_command(std::string("ECHO hi > ") + target), 0);
    EXPECT_EQ(g_out, "hi\r\n");
  }
  for (const char* target : {"C:NUL", "SUB\\NUL.TXT"}) {
    SCOPED_TRACE(target);
    g_out.clear();
    EXPECT_EQ(dos::run_command(std::string("ECHO hi > ") + target), 0);
    EXPECT_EQ(g_out, "");
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(at("c")))
    files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST_F(DosCommand, DirectoryCommandsAndDriveChange) {
  mkdir("d");
  ASSERT_TRUE(dos::configure_drives("C=" + at("c") + ";D=" + at("d")));
  EXPECT_EQ(dos::run_command("MD GAME"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(at("c/GAME")));
  EXPECT_EQ(dos::run_command("CD GAME"), 0);
  EXPECT_EQ(dos::run_command("CD"), 0);
  EXPECT_EQ(g_out, "C:\\GAME\r\n");
  EXPECT_EQ(dos::run_command("CD.."), 0);
  EXPECT_EQ(dos::run_command("RD GAME"), 0);
  EXPECT_FALSE(exists("c/GAME"));
  EXPECT_EQ(dos::run_command("d:"), 0);
  EXPECT_EQ(dos::current_drive(), 3);
  g_out.clear();
  EXPECT_NE(dos::run_command("Q:"), 0);
  EXPECT_EQ(g_out, "Invalid drive specification\r\n");
}

TEST_F(DosCommand, DelAndRen) {
  put("c/a.tmp", "");
  put("c/b.tmp", "");
  put("c/keep.txt", "");
  EXPECT_EQ(dos::run_command("REN A.TMP A.OLD"), 0);
  EXPECT_TRUE(exists("c/A.OLD"));
  EXPECT_EQ(dos::run_command("DEL *.TMP"), 0);
  EXPECT_FALSE(exists("c/b.tmp"));
  EXPECT_TRUE(exists("c/keep.txt"));
  EXPECT_NE(dos::run_command("DEL *.TMP"), 0);
  // Everything asks first; N keeps the files.
  host::keyboard::push_key(0x316E);  // 'n'
  EXPECT_NE(dos::run_command("DEL *.*"), 0);
  EXPECT_TRUE(exists("c/keep.txt"));
  host::keyboard::push_key(0x1579);  // 'y'
  EXPECT_EQ(dos::run_command("DEL *.*"), 0);
  EXPECT_FALSE(exists("c/keep.txt"));
}

TEST_F(DosCommand, TypeStopsAtCtrlZ) {
  put("c/readme.txt", "Line one\r\n\x1Ahidden");
  EXPECT_EQ(dos::run_command("TYPE README.TXT"), 0);
  EXPECT_EQ(g_out, "Line one\r\n");
}

TEST_F(DosCommand, UnknownCommandsAndShellSyntaxAreNotRun) {
  struct Case {
    const char* line;
  } cases[] = {
      {"FORMAT C:"}, {"ls -l"}, {"sh -c 'touch x'"}, {"$(touch x)"}, {"`touch x`"},
  };
  for (const auto& c : cases) {
    g_out.clear();
    EXPECT_NE(dos::run_command(c.line), 0) << c.line;
    EXPECT_EQ(g_out, "Bad command or file name\r\n") << c.line;
  }
  EXPECT_FALSE(exists("c/x"));
  EXPECT_FALSE(exists("c/X"));
  EXPECT_EQ(dos::run_command(""), 0);
}

}  // namespace
