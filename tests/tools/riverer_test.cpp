// The copier riverer, run as a child the way the installer runs it, on disk
// sets that mkdisks made from small trees; and its command-tail and
// target-text rules as functions.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/tools/disk_set_fixture.h"
#include "tools/diskset/diskset.h"

namespace {

// ---------------------------------------------------------------------------
// The rules as functions
// ---------------------------------------------------------------------------

TEST(CopierNames, DeviceNamesWithAnyExtensionInAnyCase) {
  struct Case {
    const char* name;
    bool device;
  };
  const Case cases[] = {
      {"NUL", true},          {"nul.txt", true},     {"Con.Dat", true},  {"AUX.X", true},
      {"PRN", true},          {"COM1", true},        {"com4.bin", true}, {"LPT1", true},
      {"lpt3.", true},        {"COM5", false},       {"COM0", false},    {"LPT4", false},
      {"NULL", false},        {"CONFIG.SYS", false}, {"PRN1", false},    {"COM", false},
      {"AUXDATA.DAT", false}, {"XNUL", false},
  };
  for (const Case& c : cases) EXPECT_EQ(diskset::device_name(c.name), c.device) << c.name;
}

TEST(CopierTail, ParsesDriveTargetAndSwitches) {
  struct Case {
    const char* tail;
    bool ok;
    int drive;
    const char* target;
    const char* letters;
    int size;
  };
  const Case cases[] = {
      {"A: C:\\KVX\\VRACE -cml1", true, 0, "C:\\KVX\\VRACE", "cml", 1},
      {"  b:\tD:\\GAME   -c0 ", true, 1, "D:\\GAME", "c", 0},
      {"A: C:\\G -CWL3", true, 0, "C:\\G", "cwl", 3},
      {"A: C:\\G -2", true, 0, "C:\\G", "", 2},
      {"", false, 0, "", "", 0},
      {"A:", false, 0, "", "", 0},
      {"A: C:\\G", false, 0, "", "", 0},
      {"A: C:\\G -c", false, 0, "", "", 0},
      {"A: C:\\G -c4", false, 0, "", "", 0},
      {"A: C:\\G -cx1", false, 0, "", "", 0},
      {"A: C:\\G c1", false, 0, "", "", 0},
      {"A: C:\\G -1c", false, 0, "", "", 0},
      {"AB C:\\G -c1", false, 0, "", "", 0},
      {"1: C:\\G -c1", false, 0, "", "", 0},
      {"A: C:\\G -c1 more", false, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    diskset::CommandTail t;
    std::string why;
    EXPECT_EQ(diskset::parse_command_tail(c.tail, t, why), c.ok) << c.tail;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.tail;
      continue;
    }
    EXPECT_EQ(t.drive, c.drive) << c.tail;
    EXPECT_EQ(t.target, c.target) << c.tail;
    EXPECT_EQ(t.letters, c.letters) << c.tail;
    EXPECT_EQ(t.size, c.size) << c.tail;
  }
}

TEST(CopierTarget, ParsesSizesAndRelativeDirectories) {
  struct Case {
    const char* text;
    bool ok;
    unsigned sizes;
    std::vector<std::string> dirs;
  };
  const Case cases[] = {
      {"123;", true, 0xE, {}},
      {"1;DATA", true, 0x2, {"DATA"}},
      {"32;data\\Cars", true, 0xC, {"DATA", "CARS"}},
      {"2;A\\B\\C.D", true, 0x4, {"A", "B", "C.D"}},
      {"123", false, 0, {}},
      {";DATA", false, 0, {}},
      {"0;", false, 0, {}},
      {"4;", false, 0, {}},
      {"1a;", false, 0, {}},
      {"1;..\\OUT", false, 0, {}},
      {"1;DATA\\..", false, 0, {}},
      {"1;.", false, 0, {}},
      {"1;C:\\OUT", false, 0, {}},
      {"1;\\OUT", false, 0, {}},
      {"1;DATA\\", false, 0, {}},
      {"1;DATA\\\\CARS", false, 0, {}},
      {"1;DATA/CARS", false, 0, {}},
      {"1;LONGDIRNAME", false, 0, {}},
      {"1;A*", false, 0, {}},
  };
  for (const Case& c : cases) {
    diskset::Target t;
    std::string why;
    EXPECT_EQ(diskset::parse_target(c.text, t, why), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(t.sizes, c.sizes) << c.text;
    EXPECT_EQ(t.subdirs, c.dirs) << c.text;
    for (int size = 0; size <= 3; ++size) {
      EXPECT_EQ(diskset::target_selected(t, size), size == 0 || ((c.sizes >> size) & 1))
          << c.text << " " << size;
    }
  }
}

TEST(CopierNames, PlainDosNamesAndTemporaries) {
  const std::pair<const char*, bool> names[] = {
      {"CAR01.DAT", true}, {"readme", true}, {"A.B", true},   {"~X_1(2).{}", true},
      {"", false},         {".", false},     {"..", false},   {"ABCDEFGHI", false},
      {"A.BCDE", false},   {"A.", false},    {".TXT", false}, {"A.B.C", false},
      {"A\\B", false},     {"A/B", false},   {"C:A", false},  {"A*.TXT", false},
      {"A B", false},      {"A?", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(diskset::valid_83_name(name), ok) << name;
  for (int n : {0, 7, 99999}) EXPECT_TRUE(diskset::is_temp_name(diskset::temp_name(n))) << n;
  for (const char* other : {"~RV0001.TMP", "~RV00001.TXT", "~RVA0001.TMP", "RV000001.TMP"}) {
    EXPECT_FALSE(diskset::is_temp_name(other)) << other;
  }
  EXPECT_NE(diskset::temp_name(1), diskset::temp_name(2));
}

// ---------------------------------------------------------------------------
// Whole runs
// ---------------------------------------------------------------------------

class CopierTest : public DiskSetTest {
 protected:
  // A game tree: text that implodes well, random bytes that do not, an empty
  // file, a README, files two directories deep; odd and even seconds.
  std::vector<TreeFile> game() {
    return {
        {"README.TXT", text_bytes(3000, 1), local_time(1995, 6, 15, 10, 20, 30)},
        {"VR.EXE", random_bytes(41000, 2), local_time(1995, 6, 15, 10, 20, 31)},
        {"EMPTY.DAT", {}, local_time(1994, 1, 2, 3, 4, 6)},
        {"DATA/TRACK1.TXT", text_bytes(90000, 3), local_time(1999, 12, 31, 23, 59, 58)},
        {"DATA/CAR01.DAT", random_bytes(26000, 4), local_time(1996, 2, 29, 12, 0, 0)},
        {"DATA/CARS/SHAPES.BIN", text_bytes(50000, 5), local_time(2001, 9, 8, 7, 6, 5)},
        {"SOUND/ROLAND.DRV", random_bytes(7000, 6), local_time(1993, 3, 3, 3, 3, 3)},
        {"SOUND/SB.DRV", random_bytes(5000, 7), local_time(1993, 4, 4, 4, 4, 4)},
    };
  }
  // Which sizes install which file (the rest: all sizes).
  void write_sizes() {
    std::ofstream(path("sizes.txt")) << "# size choice\n"
                                     << "SOUND/ROLAND.DRV 1\n"
                                     << "data/track1.txt 12\n"
                                     << "DATA/CARS/SHAPES.BIN 3\n";
  }
  static bool installs(const std::string& p, int size) {
    if (size == 0) return true;
    if (p == "SOUND/ROLAND.DRV") return size == 1;
    if (p == "DATA/TRACK1.TXT") return size <= 2;
    if (p == "DATA/CARS/SHAPES.BIN") return size == 3;
    return true;
  }

  diskset::Index read_index() {
    const Bytes bytes = read_file(disks()[0] + "/" + kIndexFileName);
    diskset::Index index;
    std::string why;
    EXPECT_TRUE(diskset::parse_index(bytes, index, why)) << why;
    return index;
  }
};

struct Progress {
  int disk = -1;
  int total = -1;
};
// "Progress ... %D ... %I": the number after the first '%' and after the last.
bool parse_progress(const std::string& line, Progress& p) {
  const std::size_t first = line.find('%');
  const std::size_t last = line.rfind('%');
  if (!starts_with(line, "Progress") || first == std::string::npos) return false;
  p.disk = std::atoi(line.c_str() + first + 1);
  p.total = std::atoi(line.c_str() + last + 1);
  return true;
}

struct SetCase {
  const char* name;
  const char* options;  // for mkdisks, besides --sizes
  int size;             // installation size digit
};

class CopierSetTest : public CopierTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(CopierSetTest, InstallsTheChosenFilesWhole) {
  const SetCase& c = GetParam();
  const std::vector<TreeFile> tree = game();
  write_tree(tree);
  write_sizes();
  ASSERT_EQ(make_disks(std::string(c.options) + " --sizes " + path("sizes.txt")), 0) << stderr_;
  const diskset::Index index = read_index();
  std::map<std::string, int> compression;
  for (const diskset::Entry& e : index.entries) compression[e.path] = e.record.compression;

  const CopierSession::Result r = copy("A: C:\\KVX\\VRACE -cml" + std::to_string(c.size));
  ASSERT_EQ(r.exit_code, 0) << (r.lines.empty() ? "" : r.lines.back());

  std::vector<TreeFile> expected;
  for (const TreeFile& f : tree) {
    if (installs(f.path, c.size)) expected.push_back(f);
  }
  expect_installed(expected, dir_ / "c" / "KVX" / "VRACE");

  // One Copying or Stream line per file, as the index stores it; progress
  // lines only on a change, within 0-100, the total never going back and
  // ending at 100; a disk prompt followed by the start of that disk.
  std::set<std::string> announced;
  Progress last;
  bool after_prompt = false;
  int prompts = 0;
  for (const std::string& line : r.lines) {
    Progress p;
    if (parse_progress(line, p)) {
      EXPECT_TRUE(p.disk != last.disk || p.total != last.total) << "repeated " << line;
      EXPECT_TRUE(p.disk >= 0 && p.disk <= 100 && p.total >= 0 && p.total <= 100) << line;
      EXPECT_GE(p.total, last.total) << line;
      if (after_prompt) {
        EXPECT_EQ(p.disk, 0) << "a new disk starts at " << line;
      }
      after_prompt = false;
      last = p;
      continue;
    }
    EXPECT_FALSE(after_prompt) << "no progress line at the start of the disk before " << line;
    const std::size_t gt = line.find('>');
    if (starts_with(line, "Copying > ") || starts_with(line, "Stream > ")) {
      const std::string name = line.substr(gt + 2);
      EXPECT_TRUE(announced.insert(name).second) << name;
      EXPECT_EQ(compression.at(name), starts_with(line, "Stream") ? 1 : 0) << line;
    } else if (starts_with(line, "Please insert disk ")) {
      ++prompts;
      after_prompt = true;
    } else {
      ADD_FAILURE() << "unexpected line " << line;
    }
  }
  EXPECT_EQ(last.total, 100);
  EXPECT_EQ(announced.size(), expected.size());
  EXPECT_LT(prompts, static_cast<int>(disks().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CopierSetTest,
    ::testing::Values(SetCase{"StoredOneDisk", "", 1},
                      SetCase{"StoredSpanning", "--disk-size 30000", 1},
                      SetCase{"ImplodedSpanning", "--compress --disk-size 12000", 1},
                      SetCase{"MediumSize", "--disk-size 30000", 2},
                      SetCase{"SmallSizeImploded", "--compress --disk-size 20000", 3},
                      SetCase{"UpdateEveryFile", "--compress --disk-size 25000", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CopierTest, ImplodedSetStreamsItsCompressibleFiles) {
  write_tree(game());
  ASSERT_EQ(make_disks("--compress --disk-size 20000"), 0) << stderr_;
  const CopierSession::Result r = copy("A: C:\\G -c0");
  ASSERT_EQ(r.exit_code, 0);
  const auto streams = std::count_if(r.lines.begin(), r.lines.end(), [](const std::string& l) {
    return starts_with(l, "Stream > ");
  });
  EXPECT_EQ(streams, 3);  // the text files; random bytes stay stored
  expect_installed(game(), dir_ / "c" / "G");
}

TEST_F(CopierTest, ReplacesOldFilesAndRemovesStaleTemporaries) {
  write_tree(game());
  ASSERT_EQ(make_disks("--disk-size 40000"), 0) << stderr_;
  write_tree({{"DATA/CAR01.DAT", text_bytes(100, 9), 0},
              {"DATA/~RV00042.TMP", text_bytes(10, 9), 0},
              {"SOUND/~RV00000.TMP", text_bytes(10, 9), 0}},
             "c/G");
  const CopierSession::Result r = copy("A: C:\\G -c0");
  ASSERT_EQ(r.exit_code, 0);
  expect_installed(game(), dir_ / "c" / "G");
}

// What stands under a file's name in the target: an older file, in any mix
// of case, is replaced; a directory or a read-only file ends the copier with
// "cannot replace" and no temporary left behind.
TEST_F(CopierTest, NamesTakenInTheTarget) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  write_tree({{"DATA/car01.dat", text_bytes(100, 9), 0}, {"Vr.Exe", text_bytes(10, 9), 0}}, "c/G");
  ASSERT_EQ(copy("A: C:\\G -c0").exit_code, 0);
  expect_installed(game(), dir_ / "c" / "G");

  const std::filesystem::path taken = dir_ / "c" / "G" / "VR.EXE";
  const std::function<void()> blockers[] = {
      [&] { std::filesystem::create_directories(taken); },
      [&] {
        write_tree({{"VR.EXE", text_bytes(10, 9), 0}}, "c/G");
        std::filesystem::permissions(
            taken, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
      },
  };
  for (const auto& block : blockers) {
    std::filesystem::remove_all(dir_ / "c" / "G");
    block();
    const CopierSession::Result r = copy("A: C:\\G -c0");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(starts_with(r.lines.back(), "Error: cannot replace C:\\G\\VR.EXE"))
        << r.lines.back();
    for (const auto& [name, p] : files_below(dir_ / "c" / "G")) {
      EXPECT_FALSE(diskset::is_temp_name(p.filename().string())) << "left behind: " << name;
    }
  }
}

// Keys at a disk prompt: Enter looks again (the prompt comes back while the
// disk is wrong), extended keys and other characters are skipped, Escape or
// the end of the input ends the copier with a "User" line.
TEST_F(CopierTest, DiskPromptKeys) {
  write_tree(game());
  ASSERT_EQ(make_disks("--disk-size 30000"), 0) << stderr_;
  struct Case {
    const char* name;
    std::string keys;  // sent at the first prompt for disk 2, disk left wrong
    bool end_input;
    int exit_code;
  };
  const Case cases[] = {
      {"escape", "\x1b", false, 3},
      {"end of input", "", true, 3},
      {"characters then escape", "yn \x1b", false, 3},
      // 00h 1Bh is an extended key (scan code 1Bh), not Escape; Enter looks again.
      {"extended key then enter", std::string("\0\x1b\r", 3), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "c" / "G");
    set_disk(0);
    int disk2_prompts = 0;
    const CopierSession::LineHook changer = changer_hook(this);
    const CopierSession::Result r =
        copy("A: C:\\G -c1", [&](CopierSession& s, const std::string& line) {
          if (!starts_with(line, "Please insert disk 2")) return changer(s, line);
          if (++disk2_prompts == 1) {
            s.send_keys(c.keys);
            if (c.end_input) s.close_input();
            return;
          }
          set_disk(1);
          s.send_keys("\r");
        });
    EXPECT_EQ(r.exit_code, c.exit_code);
    const bool user_line = std::any_of(r.lines.begin(), r.lines.end(),
                                       [](const std::string& l) { return starts_with(l, "User"); });
    EXPECT_EQ(user_line, c.exit_code != 0);
    if (c.exit_code == 0) {
      EXPECT_EQ(disk2_prompts, 2) << "Enter on the wrong disk asks again";
      expect_installed(game(), dir_ / "c" / "G");
    } else {
      EXPECT_EQ(disk2_prompts, 1);
      expect_only_whole_files(game(), dir_ / "c" / "G");
    }
  }
}

// The drive is empty at the start: the copier's critical error reaches the
// parent, whose answer decides: Retry (after inserting the disk) reads on,
// Fail makes the copier ask for the disk, Abort ends it with code 2.
TEST_F(CopierTest, EmptyDriveGoesThroughTheCriticalChannel) {
  write_tree(game());
  ASSERT_EQ(make_disks("--disk-size 40000"), 0) << stderr_;
  const int empty = static_cast<int>(disks().size());  // the position after the last disk
  struct Case {
    const char* name;
    int answer;
    int exit_code;
    bool prompt;
  };
  const Case cases[] = {{"retry", 1, 0, false}, {"fail", 3, 0, true}, {"abort", 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "c" / "G");
    set_disk(empty);
    const CopierSession::Result r =
        copy("A: C:\\G -c1", changer_hook(this), [&](CopierSession&, const std::string&) {
          if (c.answer == 1) set_disk(0);
          return c.answer;
        });
    EXPECT_EQ(r.exit_code, c.exit_code);
    ASSERT_FALSE(r.critical.empty());
    EXPECT_EQ(r.critical[0].substr(0, 13), "CRITICAL 0 2 ") << "drive A:, not ready";
    const bool prompted = std::any_of(r.lines.begin(), r.lines.end(), [](const std::string& l) {
      return starts_with(l, "Please insert disk 1 in drive A: and press ENTER...");
    });
    EXPECT_EQ(prompted, c.prompt);
    if (c.exit_code == 0) {
      expect_installed(game(), dir_ / "c" / "G");
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "c" / "G"));
    }
  }
}

TEST_F(CopierTest, MalformedTailIsAnError) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  for (const char* tail : {"", "A:", "A: C:\\G", "A: C:\\G -c", "A: C:\\G -cq1", "A: C:\\G -c7",
                           "AB C:\\G -c1", "A: C:\\G -c1 X", "Q: C:\\G -c1", "A: C:\\G*? -c1"}) {
    SCOPED_TRACE(tail);
    const CopierSession::Result r = copy(tail);
    EXPECT_NE(r.exit_code, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(starts_with(r.lines.back(), "Error")) << r.lines.back();
    EXPECT_TRUE(files_below(dir_ / "c").empty());
  }
}

// Text from outside never reaches the console as control bytes: an
// argument with ESC in it comes back in the Error line as \x1B.
TEST_F(CopierTest, ArgumentsAreEchoedWithoutControlBytes) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  for (const char* tail :
       {"\x1b[31mA: C:\\G -c1", "A: C:\\G -c\x1b[2J1", "A: C:\\G\rCopying -c1"}) {
    SCOPED_TRACE(tail);
    const CopierSession::Result r = copy(tail);
    EXPECT_NE(r.exit_code, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_TRUE(starts_with(r.lines[0], "Error")) << r.lines[0];
    EXPECT_EQ(r.lines[0].find_first_of("\x1b\r\n"), std::string::npos) << r.lines[0];
    EXPECT_NE(r.lines[0].find("\\x"), std::string::npos) << r.lines[0];
  }
}

// What the target refuses is reported under the name of the game's file
// being installed, never the temporary name it is written under.
TEST_F(CopierTest, ErrorsNameTheGamesFile) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  auto no_temporary_named = [](const CopierSession::Result& r) {
    return std::none_of(r.lines.begin(), r.lines.end(),
                        [](const std::string& l) { return l.find("~RV") != std::string::npos; });
  };
  {
    SCOPED_TRACE("a full disk");
    // Files may not grow past 4 KiB: writes stop short as on a full disk.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CopierSession s(std::string(KIT_BIN_DIR) + "/riverer", copier_env(), "A: C:\\G -c0");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);
    const CopierSession::Result r = s.run(changer_hook(this), nullptr);
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(starts_with(r.lines.back(), "Error: ")) << r.lines.back();
    const std::vector<TreeFile> files = game();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const TreeFile& f) {
      std::string dos = f.path;
      std::replace(dos.begin(), dos.end(), '/', '\\');
      return r.lines.back().find(dos) != std::string::npos;
    })) << r.lines.back();
    EXPECT_TRUE(no_temporary_named(r));
    for (const auto& [name, p] : files_below(dir_ / "c" / "G")) {
      EXPECT_FALSE(diskset::is_temp_name(p.filename().string())) << "left behind: " << name;
    }
  }
}

// A disk whose data cannot be what the index says ends the copier with an
// Error line saying so, never a prompt for a disk that would not help.
TEST_F(CopierTest, DamagedDataIsNamed) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  const std::filesystem::path data = std::filesystem::path(disks()[0]) / "REDURID.001";
  const std::filesystem::path saved = dir_ / "REDURID.001.saved";
  std::filesystem::copy_file(data, saved);
  std::filesystem::copy_file(data, dir_ / "outside.dat");
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* says;
  };
  const Case cases[] = {
      {"data file cut in half",
       [&] { std::filesystem::resize_file(data, std::filesystem::file_size(saved) / 2); },
       "REDURID.001 on disk 1 ends before the data of "},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0); },
       "cannot read A:\\REDURID.001 (DOS error 5), which disk 1 holds where the data should be"},
      {"link out of the drive",
       [&] { std::filesystem::create_symlink(dir_ / "outside.dat", data); },
       "cannot read A:\\REDURID.001 (DOS error 2), which disk 1 holds where the data should be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(data);
    std::filesystem::copy_file(saved, data);
    if (std::string(c.name) != "data file cut in half") std::filesystem::remove(data);
    c.damage();
    std::filesystem::remove_all(dir_ / "c" / "G");
    const CopierSession::Result r = copy("A: C:\\G -c0");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(starts_with(r.lines.back(), "Error: ")) << r.lines.back();
    EXPECT_NE(r.lines.back().find(c.says), std::string::npos) << r.lines.back();
    EXPECT_TRUE(std::none_of(r.lines.begin(), r.lines.end(), [](const std::string& l) {
      return starts_with(l, "Please") || starts_with(l, "User");
    }));
  }
  std::filesystem::remove(data);
}

// A disk-state file named by hand that is no state file (a FIFO would block
// the first drive check) ends the copier at once, naming the setting.
TEST_F(CopierTest, ForeignDiskStateFileIsRefused) {
  write_tree(game());
  ASSERT_EQ(make_disks(""), 0) << stderr_;
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::ofstream(path("notes")) << "A 1\n";
  for (const std::string& state : {path("fifo"), path("notes")}) {
    SCOPED_TRACE(state);
    CopierSession s(std::string(KIT_BIN_DIR) + "/riverer",
                    {"HOSTDOS_DRIVES=A=" + disks()[0] + "|;C=" + path("c"),
                     "HOSTDOS_DISKSTATE=" + state, "HOSTDOS_CWD=C:\\"},
                    "A: C:\\G -c0");
    const CopierSession::Result r = s.run(nullptr, nullptr);
    EXPECT_EQ(r.exit_code, 78);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(starts_with(r.lines[0], "HOSTDOS_DISKSTATE=" + state + ": ")) << r.lines[0];
    EXPECT_NE(r.lines[0].find("; the program does not start"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "c" / "G"));
  }
  std::ifstream notes(path("notes"));
  std::string kept;
  std::getline(notes, kept);
  EXPECT_EQ(kept, "A 1") << "never replaced";
}

// ---------------------------------------------------------------------------
// Hostile indexes
// ---------------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

struct Hostile {
  const char* name;
  std::function<void(Bytes&)> change;
  const char* tail = "A: C:\\G -c0";
  // Set for what the whole index shows: the Error line holds this, and it
  // comes before anything is made in the target.
  const char* says = nullptr;
};

void put_text(Bytes& idx, std::size_t record, std::size_t field, std::size_t size,
              std::string_view text) {
  std::uint8_t* p = idx.data() + kIndexHeaderSize + record * kIndexRecordSize + field;
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size));
}
void put_name(Bytes& idx, std::size_t record, std::string_view text) {
  put_text(idx, record, 0, 13, text);
}
void put_target(Bytes& idx, std::size_t record, std::string_view text) {
  put_text(idx, record, 13, 64, text);
}
void put_number(Bytes& idx, std::size_t record, std::size_t field, std::int64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    idx[kIndexHeaderSize + record * kIndexRecordSize + field + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
  }
}
void put_count(Bytes& idx, std::int16_t n) {
  index_bytes::set_le16(idx.data(), static_cast<std::uint16_t>(n));
}

// The set: A.TXT (imploded), B.BIN (stored), C.TXT (imploded), in that order.
constexpr std::size_t kImplodedRecord = 0;
constexpr std::size_t kStoredRecord = 1;
constexpr std::size_t kCompression = 82, kDisk = 84, kOffset = 86, kSize = 90, kUnpacked = 94;

const Hostile kHostile[] = {
    {"short header", [](Bytes& b) { b.resize(5); }},
    {"no records", [](Bytes& b) { b.resize(kIndexHeaderSize + 10); }},
    {"negative count", [](Bytes& b) { put_count(b, -1); }},
    {"count past the records", [](Bytes& b) { put_count(b, 4); }},
    {"count far past", [](Bytes& b) { put_count(b, 32767); }},
    {"negative size",
     [](Bytes& b) {
       put_number(b, kStoredRecord, kSize, -5, 4), put_number(b, kStoredRecord, kUnpacked, -5, 4);
     }},
    {"negative unpacked size", [](Bytes& b) { put_number(b, kImplodedRecord, kUnpacked, -1, 4); }},
    {"negative offset", [](Bytes& b) { put_number(b, kStoredRecord, kOffset, -100, 4); }},
    {"offset past the data",
     [](Bytes& b) { put_number(b, kStoredRecord, kOffset, 0x7FFFFFF0, 4); }},
    {"disk 0", [](Bytes& b) { put_number(b, kStoredRecord, kDisk, 0, 2); }},
    {"disk 1000", [](Bytes& b) { put_number(b, kStoredRecord, kDisk, 1000, 2); }},
    {"negative disk", [](Bytes& b) { put_number(b, kStoredRecord, kDisk, -1, 2); }},
    {"unknown compression", [](Bytes& b) { put_number(b, kStoredRecord, kCompression, 2, 2); }},
    {"stored sizes differ", [](Bytes& b) { put_number(b, kStoredRecord, kUnpacked, 5, 4); }},
    {"random bytes as imploded",
     [](Bytes& b) { put_number(b, kStoredRecord, kCompression, 1, 2); }},
    {"imploded longer than said",
     [](Bytes& b) { put_number(b, kImplodedRecord, kUnpacked, 100, 4); }},
    {"imploded shorter than said",
     [](Bytes& b) { put_number(b, kImplodedRecord, kUnpacked, 70000, 4); }},
    {"imploded cut short", [](Bytes& b) { put_number(b, kImplodedRecord, kSize, 40, 4); }},
    {"empty name", [](Bytes& b) { put_name(b, kStoredRecord, ""); }},
    {"name dot dot", [](Bytes& b) { put_name(b, kStoredRecord, ".."); }},
    {"name with a path", [](Bytes& b) { put_name(b, kStoredRecord, "..\\EVIL.TXT"); }},
    {"name with a drive", [](Bytes& b) { put_name(b, kStoredRecord, "C:EVIL.TXT"); }},
    {"name too long", [](Bytes& b) { put_name(b, kStoredRecord, "ABCDEFGHI.TX"); }},
    {"name unterminated", [](Bytes& b) { put_name(b, kStoredRecord, "AAAAAAAAAAAAA"); }},
    {"wildcard name", [](Bytes& b) { put_name(b, kStoredRecord, "*.*"); }},
    {"temporary name", [](Bytes& b) { put_name(b, kStoredRecord, "~RV00001.TMP"); }},
    {"same file twice", [](Bytes& b) { put_name(b, kStoredRecord, "A.TXT"); }},
    {"target parent", [](Bytes& b) { put_target(b, kStoredRecord, "123;..\\OUT"); }},
    {"target drive", [](Bytes& b) { put_target(b, kStoredRecord, "123;C:\\OUT"); }},
    {"target absolute", [](Bytes& b) { put_target(b, kStoredRecord, "123;\\OUT"); }},
    {"target empty component", [](Bytes& b) { put_target(b, kStoredRecord, "123;A\\\\B"); }},
    {"target trailing separator", [](Bytes& b) { put_target(b, kStoredRecord, "123;A\\"); }},
    {"target without sizes", [](Bytes& b) { put_target(b, kStoredRecord, ";A"); }},
    {"target without separator", [](Bytes& b) { put_target(b, kStoredRecord, "123"); }},
    {"target size 9", [](Bytes& b) { put_target(b, kStoredRecord, "9;"); }},
    {"target unterminated", [](Bytes& b) { put_target(b, kStoredRecord, std::string(64, '1')); }},
    {"destination too long",
     [](Bytes& b) { put_target(b, kStoredRecord, "1;AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD"); },
     "A: "
     "C:"
     "\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\LONGNAME\\L"
     "ONGNAME -c1"},
    {"device name", [](Bytes& b) { put_name(b, kStoredRecord, "NUL"); }, "A: C:\\G -c0",
     "index record 2 (NUL): NUL is a DOS device name"},
    {"device name with extension", [](Bytes& b) { put_name(b, kStoredRecord, "con.txt"); },
     "A: C:\\G -c0", "CON.TXT is a DOS device name"},
    {"device name as the last record", [](Bytes& b) { put_name(b, 2, "Lpt3.Dat"); }, "A: C:\\G -c0",
     "index record 3 (Lpt3.Dat): LPT3.DAT is a DOS device name"},
    {"device directory", [](Bytes& b) { put_target(b, kStoredRecord, "123;DATA\\COM1"); },
     "A: C:\\G -c0", "directory COM1 is a DOS device name"},
    {"file is another record's directory",
     [](Bytes& b) {
       put_name(b, kStoredRecord, "DATA");
       put_target(b, 2, "123;DATA");
     },
     "A: C:\\G -c0", "index record 2 (DATA): DATA is the directory of index record 3 (C.TXT)"},
    {"one DOS name twice", [](Bytes& b) { put_name(b, kStoredRecord, "a.txt"); }, "A: C:\\G -c0",
     "A.TXT listed twice"},
    {"bytes after the last record", [](Bytes& b) { b.push_back(0); }, "A: C:\\G -c0",
     "index lists 3 files but holds 1 more bytes after them"},
    {"count below the records", [](Bytes& b) { put_count(b, 0); }, "A: C:\\G -c0",
     "index lists 0 files but holds 294 more bytes after them"},
    {"no files",
     [](Bytes& b) {
       put_count(b, 0);
       b.resize(kIndexHeaderSize);
     },
     "A: C:\\G -c0", "the index lists no file to install"},
    {"no file of the size",
     [](Bytes& b) {
       for (std::size_t r = 0; r < 3; ++r) put_target(b, r, "2;");
     },
     "A: C:\\G -c3", "the index lists no file to install for size 3"},
};

class CopierHostileTest : public CopierTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(CopierHostileTest, EndsWithAnErrorAndWritesNothingOutsideTheTarget) {
  write_tree({{"A.TXT", text_bytes(20000, 1), local_time(1995, 1, 1, 0, 0, 0)},
              {"B.BIN", random_bytes(3000, 2), local_time(1995, 1, 1, 0, 0, 0)},
              {"C.TXT", text_bytes(5000, 3), local_time(1995, 1, 1, 0, 0, 0)}});
  ASSERT_EQ(make_disks("--compress"), 0) << stderr_;
  const std::string index_path = disks()[0] + "/" + kIndexFileName;
  Bytes index = read_file(index_path);
  ASSERT_EQ(index.size(), kIndexHeaderSize + 3 * kIndexRecordSize);
  ASSERT_EQ(index[kIndexHeaderSize + kImplodedRecord * kIndexRecordSize + kCompression], 1);
  ASSERT_EQ(index[kIndexHeaderSize + kStoredRecord * kIndexRecordSize + kCompression], 0);
  GetParam().change(index);
  std::ofstream(index_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(index.data()),
             static_cast<std::streamsize>(index.size()));
  write_tree({{"KEEP.TXT", text_bytes(10, 4), 0}}, "c");

  const CopierSession::Result r = copy(GetParam().tail);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.signal, 0);
  const auto error = std::find_if(r.lines.begin(), r.lines.end(),
                                  [](const std::string& l) { return starts_with(l, "Error"); });
  EXPECT_NE(error, r.lines.end()) << (r.lines.empty() ? "no output" : r.lines.back());
  EXPECT_TRUE(std::none_of(r.lines.begin(), r.lines.end(),
                           [](const std::string& l) { return starts_with(l, "Please"); }));
  for (const auto& [name, p] : files_below(dir_ / "c")) {
    EXPECT_TRUE(name == "KEEP.TXT" || starts_with(name, "G/") || starts_with(name, "LONGNAME/"))
        << name;
    EXPECT_FALSE(diskset::is_temp_name(p.filename().string())) << "left behind: " << name;
  }
  EXPECT_EQ(files_below(dir_ / "out").size(), 5u) << "the disks are read, never written";
  if (GetParam().says != nullptr) {
    ASSERT_NE(error, r.lines.end());
    EXPECT_NE(error->find(GetParam().says), std::string::npos) << *error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "c" / "G")) << "made before the index was checked";
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, CopierHostileTest, ::testing::ValuesIn(kHostile),
                         [](const auto& param_info) {
                           std::string n = param_info.param.name;
                           for (char& ch : n)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// ---------------------------------------------------------------------------
// Killed copiers
// ---------------------------------------------------------------------------

// The copier is killed twenty times, each time after a later line of its
// output, and run again into the same target: no file ever stands under its
// final name unless whole, and the last run leaves the target equal to the
// source.
TEST_F(CopierTest, KilledAndRunAgainNeverLeavesAPartialFile) {
  std::vector<TreeFile> tree;
  for (int i = 0; i < 24; ++i) {
    const std::string dir = i % 3 == 0 ? "" : i % 3 == 1 ? "DATA/" : "DATA/CARS/";
    const std::size_t size = 3000 + static_cast<std::size_t>(i) * 2500;
    tree.push_back({dir + "FILE" + std::to_string(i) + ".DAT",
                    i % 2 ? text_bytes(size, static_cast<unsigned>(i))
                          : random_bytes(size, static_cast<unsigned>(i)),
                    local_time(1996, 1 + i % 12, 1 + i, i % 24, i, 2 * i)});
  }
  write_tree(tree);
  ASSERT_EQ(make_disks("--compress --disk-size 60000"), 0) << stderr_;

  const CopierSession::Result whole = copy("A: C:\\G -c1");
  ASSERT_EQ(whole.exit_code, 0);
  const std::size_t lines = whole.lines.size();
  ASSERT_GT(lines, 40u);
  std::filesystem::remove_all(dir_ / "c" / "G");
  set_disk(0);

  int killed = 0;
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    const std::size_t kill_after = 1 + static_cast<std::size_t>(k) * (lines - 4) / 20;
    std::size_t seen = 0;
    const CopierSession::LineHook changer = changer_hook(this);
    const CopierSession::Result r =
        copy("A: C:\\G -c1", [&](CopierSession& s, const std::string& line) {
          if (++seen == kill_after) {
            s.kill();
            return;
          }
          changer(s, line);
        });
    killed += r.signal == SIGKILL;
    expect_only_whole_files(tree, dir_ / "c" / "G");
  }
  EXPECT_GE(killed, 18) << "the copier finished before most kills";
  const CopierSession::Result last = copy("A: C:\\G -c1");
  ASSERT_EQ(last.exit_code, 0);
  expect_installed(tree, dir_ / "c" / "G");
}

}  // namespace
