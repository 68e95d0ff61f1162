#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/dos_fixture.h"

namespace host::settings {
namespace {

// The value a setting left in `s`, written out (the default when it was not taken).
std::string taken(const Settings& s, const std::string& name) {
  if (name == "HOSTDOS_MEMORY") return std::to_string(s.memory);
  if (name == "HOSTDOS_UMB") return std::to_string(s.upper_memory);
  if (name == "HOSTDOS_IDLE") return std::to_string(s.front_end.idle_seconds);
  if (name == "HOSTDOS_ESCDELAY") return std::to_string(s.front_end.escape_delay_ms);
  if (name == "HOSTDOS_ASCII") return s.front_end.ascii ? "1" : "0";
  if (name == "HOSTDOS_MOUSE") return s.front_end.mouse ? "1" : "0";
  if (name == "HOSTDOS_CPU") return std::to_string(s.cpu);
  if (name == "HOSTDOS_ASPECT") return s.square_pixels ? "square" : "4:3";
  if (name == "HOSTDOS_MKV_CODEC") return s.mkv_codec == MkvCodec::kFfv1 ? "ffv1" : "utvideo";
  if (name == "HOSTDOS_TERM_HOLD_MS") return std::to_string(s.term_hold_ms);
  if (name == "HOSTDOS_TERM_GRAPHICS") {
    static const char* const kNames[] = {"auto", "cells", "symbols", "sixel", "kitty", "iterm"};
    return kNames[static_cast<int>(s.term_graphics)];
  }
  if (name == "HOSTDOS_CRITICAL_FD") return std::to_string(s.critical_fd);
  if (name == "HOSTDOS_KEYS") return s.front_end.keys;
  if (name == "HOSTDOS_SNAPSHOT") return s.front_end.snapshot;
  if (name == "HOSTDOS_DISKSTATE") return s.disk_state;
  if (name == "HOSTDOS_CWD") return s.cwd;
  if (name == "HOSTDOS_PATH") return s.dos_path ? "[" + *s.dos_path + "]" : "unset";
  if (name == "HOSTDOS_CMDTAIL") return s.command_tail ? "[" + *s.command_tail + "]" : "unset";
  if (name == "HOSTDOS_VIDEO") {
    static const char* const kNames[] = {"default", "sdl", "term", "png", "video", "none"};
    return std::string(kNames[static_cast<int>(s.video.video)]) +
           (s.video.target.empty() ? "" : ":" + s.video.target);
  }
  if (name == "HOSTDOS_FREE") {
    std::string out;
    for (int d = 0; d < kDrives; ++d) {
      if (s.free_space[d] < 0) continue;
      if (!out.empty()) out += ';';
      out += std::string(1, static_cast<char>('A' + d)) + "=" + std::to_string(s.free_space[d]);
    }
    return out.empty() ? "host" : out;
  }
  ADD_FAILURE() << "no rendering for " << name;
  return "";
}

struct Case {
  const char* name;
  const char* value;
  const char* result;   // what the setting gives
  const char* warning;  // the line on standard error, "" for none
};

// Accepted, malformed and out-of-range values of every setting that has a form.
const Case kCases[] = {
    {"HOSTDOS_MEMORY", "614400", "614400", ""},
    {"HOSTDOS_MEMORY", "300K", "307200", ""},
    {"HOSTDOS_MEMORY", "600k", "614400", ""},
    {"HOSTDOS_MEMORY", "4K", "4096", ""},
    {"HOSTDOS_MEMORY", "0", "614400",
     "HOSTDOS_MEMORY=0: less than 4096 bytes, the least the programs start in; using 600K"},
    {"HOSTDOS_MEMORY", "4095", "614400",
     "HOSTDOS_MEMORY=4095: less than 4096 bytes, the least the programs start in; using 600K"},
    {"HOSTDOS_MEMORY", "618464", "618464", ""},
    {"HOSTDOS_MEMORY", "700K", "614400", "HOSTDOS_MEMORY=700K: more than 618464 bytes; using 600K"},
    {"HOSTDOS_MEMORY", "618465", "614400",
     "HOSTDOS_MEMORY=618465: more than 618464 bytes; using 600K"},
    {"HOSTDOS_MEMORY", "99999999999", "614400",
     "HOSTDOS_MEMORY=99999999999: more than 618464 bytes; using 600K"},
    {"HOSTDOS_MEMORY", "lots", "614400",
     "HOSTDOS_MEMORY=lots: expected bytes, or kilobytes with K (614400, 600K); using 600K"},
    {"HOSTDOS_MEMORY", "-1", "614400",
     "HOSTDOS_MEMORY=-1: expected bytes, or kilobytes with K (614400, 600K); using 600K"},
    {"HOSTDOS_MEMORY", "300KK", "614400",
     "HOSTDOS_MEMORY=300KK: expected bytes, or kilobytes with K (614400, 600K); using 600K"},
    {"HOSTDOS_MEMORY", "K", "614400",
     "HOSTDOS_MEMORY=K: expected bytes, or kilobytes with K (614400, 600K); using 600K"},

    {"HOSTDOS_UMB", "64K", "65536", ""},
    {"HOSTDOS_UMB", "160K", "163840", ""},
    {"HOSTDOS_UMB", "161K", "0", "HOSTDOS_UMB=161K: more than 163840 bytes; using none"},
    {"HOSTDOS_UMB", "1.5K", "0",
     "HOSTDOS_UMB=1.5K: expected bytes, or kilobytes with K (64K); using none"},

    {"HOSTDOS_FREE", "C=5000000;D=0", "C=5000000;D=0", ""},
    {"HOSTDOS_FREE", "c=1024;;A=0", "A=0;C=1024", ""},
    {"HOSTDOS_FREE", "C=1099511627776", "C=1099511627776", ""},
    {"HOSTDOS_FREE", "C=1099511627777", "host",
     "HOSTDOS_FREE=C=1099511627777: more than 1099511627776 bytes; using the host's free space"},
    {"HOSTDOS_FREE", "C=5M", "host",
     "HOSTDOS_FREE=C=5M: expected LETTER=BYTES entries separated by ';' (C=5000000;D=0); using "
     "the host's free space"},
    {"HOSTDOS_FREE", "C=", "host",
     "HOSTDOS_FREE=C=: expected LETTER=BYTES entries separated by ';' (C=5000000;D=0); using "
     "the host's free space"},
    {"HOSTDOS_FREE", "1=5", "host",
     "HOSTDOS_FREE=1=5: expected LETTER=BYTES entries separated by ';' (C=5000000;D=0); using "
     "the host's free space"},

    {"HOSTDOS_IDLE", "60", "60", ""},
    {"HOSTDOS_IDLE", "1", "1", ""},
    {"HOSTDOS_IDLE", "1000000", "1000000", ""},
    {"HOSTDOS_IDLE", "0", "3600", "HOSTDOS_IDLE=0: less than 1 second; using 3600"},
    {"HOSTDOS_IDLE", "1000001", "3600",
     "HOSTDOS_IDLE=1000001: more than 1000000 seconds; using 3600"},
    {"HOSTDOS_IDLE", "99999999999999999999", "3600",
     "HOSTDOS_IDLE=99999999999999999999: more than 1000000 seconds; using 3600"},
    {"HOSTDOS_IDLE", "-5", "3600", "HOSTDOS_IDLE=-5: less than 1 second; using 3600"},
    {"HOSTDOS_IDLE", "-999999999999999999999999999999", "3600",
     "HOSTDOS_IDLE=-999999999999999999999999999999: less than 1 second; using 3600"},
    {"HOSTDOS_IDLE", "soon", "3600",
     "HOSTDOS_IDLE=soon: expected seconds from 1 to 1000000; using 3600"},
    {"HOSTDOS_IDLE", "60s", "3600",
     "HOSTDOS_IDLE=60s: expected seconds from 1 to 1000000; using 3600"},

    {"HOSTDOS_ESCDELAY", "0", "0", ""},
    {"HOSTDOS_ESCDELAY", "10000", "10000", ""},
    {"HOSTDOS_ESCDELAY", "10001", "25", "HOSTDOS_ESCDELAY=10001: more than 10000 ms; using 25"},
    {"HOSTDOS_ESCDELAY", "-5", "25", "HOSTDOS_ESCDELAY=-5: less than 0 ms; using 25"},
    {"HOSTDOS_ESCDELAY", "-99999999999999999999", "25",
     "HOSTDOS_ESCDELAY=-99999999999999999999: less than 0 ms; using 25"},
    {"HOSTDOS_ESCDELAY", "fast", "25",
     "HOSTDOS_ESCDELAY=fast: expected milliseconds from 0 to 10000; using 25"},
    {"HOSTDOS_ESCDELAY", " 25", "25",
     "HOSTDOS_ESCDELAY= 25: expected milliseconds from 0 to 10000; using 25"},
    {"HOSTDOS_ESCDELAY", "+25", "25",
     "HOSTDOS_ESCDELAY=+25: expected milliseconds from 0 to 10000; using 25"},

    {"HOSTDOS_ASCII", "1", "1", ""},
    {"HOSTDOS_ASCII", "yes", "1", ""},
    {"HOSTDOS_ASCII", "true", "1", ""},
    {"HOSTDOS_ASCII", "0", "0", ""},
    {"HOSTDOS_ASCII", "maybe", "0",
     "HOSTDOS_ASCII=maybe: expected 1 or 0 (yes/no, on/off, true/false); using 0"},
    {"HOSTDOS_MOUSE", "off", "0", ""},
    {"HOSTDOS_MOUSE", "no", "0", ""},
    {"HOSTDOS_MOUSE", "on", "1", ""},
    {"HOSTDOS_MOUSE", "2", "1",
     "HOSTDOS_MOUSE=2: expected 1 or 0 (yes/no, on/off, true/false); using 1"},
    {"HOSTDOS_MOUSE", "OFF", "1",
     "HOSTDOS_MOUSE=OFF: expected 1 or 0 (yes/no, on/off, true/false); using 1"},

    {"HOSTDOS_CPU", "8086", "86", ""},
    {"HOSTDOS_CPU", "86", "86", ""},
    {"HOSTDOS_CPU", "286", "286", ""},
    {"HOSTDOS_CPU", "386", "386", ""},
    {"HOSTDOS_CPU", "486", "486", ""},
    {"HOSTDOS_CPU", "586", "486",
     "HOSTDOS_CPU=586: expected 8086 (or 86), 286, 386 or 486; using 486"},
    {"HOSTDOS_CPU", "186", "486",
     "HOSTDOS_CPU=186: expected 8086 (or 86), 286, 386 or 486; using 486"},

    {"HOSTDOS_MKV_CODEC", "ffv1", "ffv1", ""},
    {"HOSTDOS_MKV_CODEC", "utvideo", "utvideo", ""},
    {"HOSTDOS_MKV_CODEC", "FFV1", "utvideo",
     "HOSTDOS_MKV_CODEC=FFV1: expected utvideo or ffv1; using utvideo"},
    {"HOSTDOS_MKV_CODEC", "h264", "utvideo",
     "HOSTDOS_MKV_CODEC=h264: expected utvideo or ffv1; using utvideo"},

    {"HOSTDOS_ASPECT", "square", "square", ""},
    {"HOSTDOS_ASPECT", "4:3", "4:3", ""},
    {"HOSTDOS_ASPECT", "wide", "4:3", "HOSTDOS_ASPECT=wide: expected 4:3 or square; using 4:3"},

    {"HOSTDOS_TERM_HOLD_MS", "1", "1", ""},
    {"HOSTDOS_TERM_HOLD_MS", "9999", "9999", ""},
    {"HOSTDOS_TERM_HOLD_MS", "0", "200", "HOSTDOS_TERM_HOLD_MS=0: less than 1 ms; using 200"},
    {"HOSTDOS_TERM_HOLD_MS", "10000", "200",
     "HOSTDOS_TERM_HOLD_MS=10000: more than 9999 ms; using 200"},
    {"HOSTDOS_TERM_HOLD_MS", "-99999999999999999999", "200",
     "HOSTDOS_TERM_HOLD_MS=-99999999999999999999: less than 1 ms; using 200"},
    {"HOSTDOS_TERM_GRAPHICS", "sixel", "sixel", ""},
    {"HOSTDOS_TERM_GRAPHICS", "kitty", "kitty", ""},
    {"HOSTDOS_TERM_GRAPHICS", "iterm", "iterm", ""},
    {"HOSTDOS_TERM_GRAPHICS", "symbols", "symbols", ""},
    {"HOSTDOS_TERM_GRAPHICS", "cells", "cells", ""},
    {"HOSTDOS_TERM_GRAPHICS", "auto", "auto", ""},
    {"HOSTDOS_TERM_GRAPHICS", "Sixel", "auto",
     "HOSTDOS_TERM_GRAPHICS=Sixel: expected sixel, kitty, iterm, symbols, cells or auto; using "
     "auto"},
    {"HOSTDOS_TERM_HOLD_MS", "150ms", "200",
     "HOSTDOS_TERM_HOLD_MS=150ms: expected milliseconds from 1 to 9999; using 200"},

    {"HOSTDOS_CRITICAL_FD", "1024", "-1", "HOSTDOS_CRITICAL_FD=1024: more than 1023; using none"},
    {"HOSTDOS_CRITICAL_FD", "-99999999999999999999", "-1",
     "HOSTDOS_CRITICAL_FD=-99999999999999999999: less than 0; using none"},
    {"HOSTDOS_CRITICAL_FD", "three", "-1",
     "HOSTDOS_CRITICAL_FD=three: expected a descriptor from 0 to 1023; using none"},

    {"HOSTDOS_VIDEO", "sdl", "sdl", ""},
    {"HOSTDOS_VIDEO", "term", "term", ""},
    {"HOSTDOS_VIDEO", "none", "none", ""},
    {"HOSTDOS_VIDEO", "png:/tmp/frames", "png:/tmp/frames", ""},
    {"HOSTDOS_VIDEO", "video:show.mkv", "video:show.mkv", ""},
    {"HOSTDOS_VIDEO", "png:", "default",
     "HOSTDOS_VIDEO=png:: expected sdl, term, png:DIR, video:FILE or none; using the default "
     "front end"},
    {"HOSTDOS_VIDEO", "VIDEO:x.mkv", "default",
     "HOSTDOS_VIDEO=VIDEO:x.mkv: expected sdl, term, png:DIR, video:FILE or none; using the "
     "default front end"},

    {"HOSTDOS_KEYS", "1<Enter><Wait 2s><Esc>", "1<Enter><Wait 2s><Esc>", ""},
    {"HOSTDOS_KEYS", "ab<Nope>", "",
     "HOSTDOS_KEYS=ab<Nope>: unknown key <Nope> at offset 2; using no keys"},
    {"HOSTDOS_KEYS", "<Enter", "", "HOSTDOS_KEYS=<Enter: unclosed '<' at offset 0; using no keys"},

    {"HOSTDOS_CWD", "C:\\GAME", "C:\\GAME", ""},
    {"HOSTDOS_CWD", "c:\\", "c:\\", ""},
    {"HOSTDOS_CWD", "D:\\GAME", "",
     "HOSTDOS_CWD=D:\\GAME: drive D: is not mapped; using the working directory"},
    {"HOSTDOS_CWD", "GAME", "",
     "HOSTDOS_CWD=GAME: expected a drive and directory (C:\\GAME) on a mapped drive; using the "
     "working directory"},

    {"HOSTDOS_PATH", "C:\\TOOLS;A:\\", "[C:\\TOOLS;A:\\]", ""},
    {"HOSTDOS_PATH", "", "[]", ""},
    {"HOSTDOS_PATH", "C:\\TOOLS;;", "[C:\\TOOLS;;]", ""},
    {"HOSTDOS_PATH", "/usr/bin", "unset",
     "HOSTDOS_PATH=/usr/bin: expected drive and directory entries separated by ';' "
     "(C:\\TOOLS;A:\\); using the host PATH's folders on mapped drives"},

    {"HOSTDOS_CMDTAIL", "A: C:\\GAME 1", "[A: C:\\GAME 1]", ""},
    {"HOSTDOS_CMDTAIL", "", "[]", ""},
    {"HOSTDOS_SNAPSHOT", "/tmp/screen.txt", "/tmp/screen.txt", ""},
};

TEST(Settings, EveryValueIsTakenOrReportedInOneLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const Settings s = read({{c.name, c.value}});
    EXPECT_EQ(taken(s, c.name), c.result);
    if (*c.warning == '\0') {
      EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
      EXPECT_FALSE(s.rejected);
    } else {
      ASSERT_EQ(s.warnings.size(), 1u);
      EXPECT_EQ(s.warnings[0], c.warning);
      EXPECT_TRUE(s.rejected);
    }
    EXPECT_TRUE(s.fatal.empty());
  }
}

TEST(Settings, UnsetAndEmptyGiveTheDefaults) {
  const Settings defaults;
  for (const Environment& env : {Environment{}, Environment{{"HOSTDOS_MEMORY", ""},
                                                            {"HOSTDOS_IDLE", ""},
                                                            {"HOSTDOS_CPU", ""},
                                                            {"HOSTDOS_DRIVES", ""},
                                                            {"HOSTDOS_VIDEO", ""}}}) {
    const Settings s = read(env);
    EXPECT_TRUE(s.warnings.empty());
    EXPECT_FALSE(s.drives.has_value());
    EXPECT_EQ(s.memory, 600u * 1024);
    EXPECT_EQ(s.front_end.idle_seconds, 3600u);
    EXPECT_EQ(s.cpu, 486);
    EXPECT_EQ(s.video.video, Video::kDefault);
    EXPECT_FALSE(s.dos_path.has_value());
    EXPECT_FALSE(s.command_tail.has_value());
    for (const Case& c : kCases) EXPECT_EQ(taken(s, c.name), taken(defaults, c.name)) << c.name;
  }
}

TEST(Settings, OneLinePerBadSettingInTableOrder) {
  const Settings s = read({{"HOSTDOS_CPU", "586"},
                           {"HOSTDOS_MEMORY", "700K"},
                           {"HOSTDOS_IDLE", "0"},
                           {"HOSTDOS_ESCDELAY", "10"},
                           {"HOSTDOS_MOUSE", "0"},
                           {"OTHER", "x"}});
  const std::vector<std::string> expected = {
      "HOSTDOS_MEMORY=700K: more than 618464 bytes; using 600K",
      "HOSTDOS_IDLE=0: less than 1 second; using 3600",
      "HOSTDOS_CPU=586: expected 8086 (or 86), 286, 386 or 486; using 486",
  };
  EXPECT_EQ(s.warnings, expected);
  // The good ones beside them are taken.
  EXPECT_EQ(s.front_end.escape_delay_ms, 10);
  EXPECT_FALSE(s.front_end.mouse);
}

// A value is shown as text: a setting must not be able to drive the terminal
// the warning is printed on, nor flood it.
TEST(Settings, WarningsShowControlCharactersAndCutLongValues) {
  Settings s = read({{"HOSTDOS_IDLE", "1\x1b]0;owned\x07\n"}});
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(
      s.warnings[0],
      "HOSTDOS_IDLE=1\\x1B]0;owned\\x07\\x0A: expected seconds from 1 to 1000000; using 3600");

  s = read({{"HOSTDOS_KEYS", "<\x1b[2J>"}});
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0].find('\x1b'), std::string::npos) << s.warnings[0];

  s = read({{"HOSTDOS_CPU", std::string(10000, '9')}});
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0], "HOSTDOS_CPU=" + std::string(200, '9') +
                               "...: expected 8086 (or 86), 286, 386 or 486; using 486");
}

class DriveMapSettings : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    mkdir("c");
    mkdir("disk1");
    dir_ = at("").substr(0, at("").size() - 1);
  }
  std::string dir_;
};

TEST_F(DriveMapSettings, ExistingFoldersAndEmptyPositionsAreTakenQuietly) {
  const std::string map = "A=" + dir_ + "/disk1|;c=" + dir_ + "/c";
  const Settings s = read({{"HOSTDOS_DRIVES", map}, {"HOSTDOS_CWD", "A:\\"}});
  EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
  EXPECT_TRUE(s.fatal.empty());
  ASSERT_TRUE(s.drives.has_value());
  EXPECT_EQ((*s.drives)[0], (std::vector<std::string>{dir_ + "/disk1", ""}));
  EXPECT_EQ((*s.drives)[2], (std::vector<std::string>{dir_ + "/c"}));
  EXPECT_TRUE((*s.drives)[1].empty());
  EXPECT_EQ(s.cwd, "A:\\");
}

// A missing folder is a drive without a disk: reported, but the map stands.
TEST_F(DriveMapSettings, MissingFoldersAreReportedInOneLine) {
  const std::string map =
      "A=" + dir_ + "/disk1|" + dir_ + "/disk2;C=" + dir_ + "/c;D=" + dir_ + "/d";
  const Settings s = read({{"HOSTDOS_DRIVES", map}, {"HOSTDOS_MEMORY", "700K"}});
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_EQ(s.warnings[0], "HOSTDOS_DRIVES=" + map + ": missing A: disk 2 " + dir_ + "/disk2, D: " +
                               dir_ + "/d; such a drive has no disk (\"drive not ready\")");
  EXPECT_EQ(s.warnings[1], "HOSTDOS_MEMORY=700K: more than 618464 bytes; using 600K");
  EXPECT_TRUE(s.fatal.empty());
  ASSERT_TRUE(s.drives.has_value());
  EXPECT_EQ((*s.drives)[3], (std::vector<std::string>{dir_ + "/d"}));
}

TEST(Settings, MalformedDriveMapStopsTheProgram) {
  const std::string form =
      "; expected LETTER=DIRECTORY entries separated by ';', a disk changer's disks separated by "
      "'|', each letter once (A=/set/disk1|/set/disk2;C=/home/me/c); the program does not start";
  struct MapCase {
    const char* map;
    const char* reason;
  };
  const MapCase cases[] = {
      {"nonsense", "\"nonsense\" is not LETTER=DIRECTORY"},
      {"C:/tmp", "\"C:/tmp\" is not LETTER=DIRECTORY"},
      {"1=/tmp", "\"1=/tmp\" is not LETTER=DIRECTORY"},
      {"C=/a;c=/b", "drive C: is given twice"},
      {"A=/x;;=y", "\"=y\" is not LETTER=DIRECTORY"},
      {"C=", "drive C: has no directory"},
      {";;", "no drive"},
  };
  for (const MapCase& c : cases) {
    const Settings s = read({{"HOSTDOS_DRIVES", c.map}, {"HOSTDOS_MEMORY", "lots"}});
    EXPECT_EQ(s.fatal, std::string("HOSTDOS_DRIVES=") + c.map + ": " + c.reason + form);
    EXPECT_FALSE(s.drives.has_value()) << c.map;
  }
}

TEST(Settings, ParsersReadTheirForms) {
  DriveMap map;
  std::string reason;
  ASSERT_TRUE(parse_drive_map("A=|/set/d1;z=/z", map, reason));
  EXPECT_EQ(map[0], (std::vector<std::string>{"", "/set/d1"}));
  EXPECT_EQ(map[25], (std::vector<std::string>{"/z"}));

  std::array<long long, kDrives> free{};
  free.fill(7);
  EXPECT_FALSE(parse_free_space("C=1;D=x", free, reason));
  EXPECT_EQ(free[2], 7) << "a rejected value changes nothing";

  EXPECT_EQ(parse_memory_size("4294967295"), 4294967295u);
  EXPECT_EQ(parse_memory_size("4194304K"), std::nullopt);
  EXPECT_EQ(parse_memory_size("12345678901"), std::nullopt);

  VideoSetting video;
  EXPECT_FALSE(parse_video("png", video));
  EXPECT_EQ(video.video, Video::kDefault);
}

// The process's settings: each line reaches standard error once, however
// often the settings are loaded.
TEST(Settings, LoadPrintsEachLineOnce) {
  const char* const kName = "HOSTDOS_ASPECT";
  ::setenv(kName, "oblong", 1);
  ::testing::internal::CaptureStderr();
  load();
  load();
  report(warning_line(kName, "oblong", "expected 4:3 or square", "using 4:3"));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv(kName);
  load();
  const std::string line = "HOSTDOS_ASPECT=oblong: expected 4:3 or square; using 4:3\n";
  const std::size_t first = printed.find(line);
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find(line, first + 1), std::string::npos) << printed;
  EXPECT_FALSE(current().square_pixels);
}

// Host paths the settings name: what could block the program or swallow
// its output ends it before it starts, with a line naming the setting.
class SettingPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("settings_paths_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::ofstream(dir_ / "file.txt") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(SettingPaths, WhatIsNoFileOrFolderStopsTheProgram) {
  struct PathCase {
    const char* name;
    std::string value;
    std::string fatal;  // "" : taken
  };
  const std::string not_start = "; the program does not start";
  const PathCase cases[] = {
      {"HOSTDOS_SNAPSHOT", at("fifo"), "HOSTDOS_SNAPSHOT=" + at("fifo") + ": a FIFO, not a file"},
      {"HOSTDOS_SNAPSHOT", "/dev/full", "HOSTDOS_SNAPSHOT=/dev/full: a device, not a file"},
      {"HOSTDOS_SNAPSHOT", at("folder"),
       "HOSTDOS_SNAPSHOT=" + at("folder") + ": a folder, not a file"},
      {"HOSTDOS_SNAPSHOT", at("nowhere/screen.txt"),
       "HOSTDOS_SNAPSHOT=" + at("nowhere/screen.txt") + ": its folder does not exist"},
      {"HOSTDOS_SNAPSHOT", at("file.txt"), ""},
      {"HOSTDOS_SNAPSHOT", at("new.txt"), ""},
      {"HOSTDOS_DISKSTATE", at("fifo"), "HOSTDOS_DISKSTATE=" + at("fifo") + ": a FIFO, not a file"},
      {"HOSTDOS_DISKSTATE", at("file.txt"),
       "HOSTDOS_DISKSTATE=" + at("file.txt") + ": not a disk-state file this kit made"},
      {"HOSTDOS_DISKSTATE", at("gone"), "HOSTDOS_DISKSTATE=" + at("gone") + ": no such file"},
      {"HOSTDOS_VIDEO", "png:" + at("file.txt"),
       "HOSTDOS_VIDEO=png:" + at("file.txt") + ": a file, not a folder"},
      {"HOSTDOS_VIDEO", "png:" + at("fifo"),
       "HOSTDOS_VIDEO=png:" + at("fifo") + ": a FIFO, not a folder"},
      {"HOSTDOS_VIDEO", "png:" + at("folder"), ""},
      {"HOSTDOS_VIDEO", "png:" + at("frames"), ""},
      {"HOSTDOS_VIDEO", "video:" + at("fifo"),
       "HOSTDOS_VIDEO=video:" + at("fifo") + ": a FIFO, not a file"},
      {"HOSTDOS_VIDEO", "video:/dev/null", "HOSTDOS_VIDEO=video:/dev/null: a device, not a file"},
      {"HOSTDOS_VIDEO", "video:" + at("show.mkv"), ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const Settings s = read({{c.name, c.value}});
    EXPECT_EQ(s.fatal, c.fatal.empty() ? "" : c.fatal + not_start);
    EXPECT_TRUE(s.warnings.empty());
    if (!c.fatal.empty()) {
      EXPECT_EQ(taken(s, c.name), c.name == std::string("HOSTDOS_VIDEO") ? "default" : "");
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.txt")) << "checked, not made";
}

// A file that became a FIFO after the start is still never waited on.
TEST_F(SettingPaths, OutputFilesOpenWithoutWaiting) {
  std::string reason;
  EXPECT_EQ(open_output_file(at("fifo"), reason), -1);
  EXPECT_EQ(reason, "a FIFO, not a file");
  const int fd = open_output_file(at("file.txt"), reason);
  ASSERT_GE(fd, 0) << reason;
  EXPECT_EQ(::write(fd, "ab", 2), 2);
  ::close(fd);
  std::ifstream f(dir_ / "file.txt");
  std::string text;
  std::getline(f, text);
  EXPECT_EQ(text, "ab") << "emptied before writing";
}

// The critical-error channel is a socket a parent hands down; a number set
// by hand names no such thing, is reported, and leaves the other settings'
// warnings to be printed.
TEST(Settings, CriticalChannelIsASocketFromAParent) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string channel = std::to_string(pair[0]);
  Settings s = read({{"HOSTDOS_CRITICAL_FD", channel}});
  EXPECT_EQ(s.critical_fd, pair[0]);
  EXPECT_TRUE(s.warnings.empty());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (const std::string& fd : {std::to_string(pipe_fds[0]), std::string("1000")}) {
    SCOPED_TRACE(fd);
    s = read({{"HOSTDOS_CRITICAL_FD", fd}});
    EXPECT_EQ(s.critical_fd, -1);
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0],
              "HOSTDOS_CRITICAL_FD=" + fd + ": not a channel from a parent program; using none");
  }
  ::setenv("HOSTDOS_ASPECT", "wide", 1);
  ::setenv("HOSTDOS_CRITICAL_FD", std::to_string(pipe_fds[0]).c_str(), 1);
  ::testing::internal::CaptureStderr();
  load();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("HOSTDOS_ASPECT");
  ::unsetenv("HOSTDOS_CRITICAL_FD");
  load();
  EXPECT_NE(printed.find("HOSTDOS_ASPECT=wide"), std::string::npos) << printed;
  for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1]}) ::close(fd);
}

// A child program's standard error is its parent's capture of the console:
// the settings it inherits were reported by the parent already.
TEST(Settings, ChildProgramsReportNothing) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::setenv("HOSTDOS_ASPECT", "narrow", 1);
  ::setenv("HOSTDOS_CRITICAL_FD", std::to_string(pair[1]).c_str(), 1);
  ::testing::internal::CaptureStderr();
  const bool square = load().square_pixels;
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("HOSTDOS_ASPECT");
  ::unsetenv("HOSTDOS_CRITICAL_FD");
  const std::size_t warnings = current().warnings.size();
  load();
  EXPECT_EQ(printed.find("HOSTDOS_ASPECT=narrow"), std::string::npos) << printed;
  EXPECT_FALSE(square);
  EXPECT_GE(warnings, 1u);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace host::settings
