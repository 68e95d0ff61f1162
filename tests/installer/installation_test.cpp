// One installation, step by step on the headless machine: the target's
// validation, the master index totals and the space check, the copier's
// command tail, and the routines its console lines call.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "installer/copier_run.h"
#include "installer/index_record.h"
#include "installer/master_disk.h"
#include "installer/progress.h"
#include "installer/target.h"
#include "orladev/window/output_trap.h"
#include "tests/installer/installer_fixture.h"

namespace {

constexpr host::keyboard::KeyWord kEnter = 0x1C0D;
constexpr host::keyboard::KeyWord kEscape = 0x011B;
constexpr host::keyboard::KeyWord kYes = 0x1579;  // 'y'
constexpr host::keyboard::KeyWord kNo = 0x316E;   // 'n'

class InstallationTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    initialize();
    last_disk_progress = 999;
    last_install_progress = 999;
    disk_message_showing = 0;
    use_lots_of_work_space = -1;
  }

  // An index file on the floppy: a header and the given records, optionally
  // cut after `keep` bytes.
  void write_index(std::int16_t num_files, const std::vector<IndexRecord>& records,
                   std::size_t keep = std::string::npos) {
    std::string bytes;
    IndexHeader header;
    header.num_files = num_files;
    std::uint8_t h[kIndexHeaderSize];
    encode_index_header(header, h);
    bytes.append(reinterpret_cast<char*>(h), sizeof h);
    for (const IndexRecord& r : records) {
      std::uint8_t b[kIndexRecordSize];
      encode_index_record(r, b);
      bytes.append(reinterpret_cast<char*>(b), sizeof b);
    }
    if (keep != std::string::npos) bytes.resize(keep);
    write_file(floppy() / "REDURID.IDX", bytes);
  }
  static IndexRecord record(std::int32_t size, std::int32_t decompress_size) {
    IndexRecord r;
    std::strcpy(r.filename, "FILE.DAT");
    r.size = size;
    r.decompress_size = decompress_size;
    return r;
  }
};

// ---- target path ---------------------------------------------------------------

TEST_F(InstallationTest, TargetPathsRefusedAcceptedAndMade) {
  std::filesystem::create_directories(hard_disk() / "SUBS" / "INNER");
  write_file(hard_disk() / "SUBS" / ".HIDDEN", "x");
  write_file(hard_disk() / "AFILE", "x");
  struct Case {
    const char* path;
    int valid;
    const char* result;
    const char* alert;  // text of the alert shown, or null for none
    int validation;     // validation_error afterwards
  };
  const Case cases[] = {
      {"c:\\", 0, "C:\\", "Never, ever, install programs", 0},
      {"C:", 0, "C:", nullptr, -1},
      {"..", 0, "..", nullptr, -1},
      {"C:\\GAMES\\VR.1", 0, "C:\\GAMES\\VR.1", nullptr, -1},
      {"c:\\kvx\\vrace\\", -1, "C:\\KVX\\VRACE", nullptr, 0},
      {"C:GAMES", -1, "C:\\GAMES", nullptr, 0},  // made full once, when accepted
      {"C:\\SUBS", -1, "C:\\SUBS", nullptr, 0},  // only a directory and a hidden file: empty
      {"C:\\AFILE", -1, "C:\\AFILE", nullptr,
       0},  // a file in the way counts as there (the copier fails later)
      {"C:\\AFILE\\GAME", 0, "C:\\AFILE\\GAME", nullptr, -1},  // nothing can be made under a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    answer_waits({kEnter});
    std::strcpy(target_path, c.path);
    EXPECT_EQ(validate_target_path(), c.valid);
    EXPECT_STREQ(target_path, c.result);
    EXPECT_EQ(validation_error, c.validation);
    if (c.alert != nullptr) {
      EXPECT_TRUE(shown(0, c.alert));
    } else {
      EXPECT_TRUE(screens_.empty()) << screens_.front();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(hard_disk() / "KVX" / "VRACE"));
  EXPECT_FALSE(std::filesystem::exists(hard_disk() / "GAMES"));
}

// A relative target is the directory it names when it is accepted, whatever
// the installer changes into later: the drive's current directory then.
TEST_F(InstallationTest, ARelativeTargetBecomesFullWhenAccepted) {
  std::filesystem::create_directories(hard_disk() / "SUBS");
  start_on(0);
  ASSERT_TRUE(host::dos::change_directory("C:\\SUBS"));
  std::strcpy(target_path, "c:games");
  EXPECT_EQ(validate_target_path(), -1);
  EXPECT_STREQ(target_path, "C:\\SUBS\\GAMES");
}

TEST_F(InstallationTest, AnOccupiedTargetAsksFirst) {
  std::filesystem::create_directories(hard_disk() / "OLD");
  write_file(hard_disk() / "OLD" / "SAVE.DAT", "x");
  for (auto [key, valid] : {std::pair{kYes, -1}, std::pair{kNo, 0}}) {
    answer_waits({key});
    std::strcpy(target_path, "C:\\OLD");
    EXPECT_EQ(validate_target_path(), valid);
    EXPECT_EQ(validation_error, 0);
    EXPECT_TRUE(shown(0, "This directory already contains files:"));
    EXPECT_TRUE(shown(0, install_update_edition
                             ? "Do you want to update there anyway?"
                             : "Do you want to DELETE them & install there anyway?"));
  }

  // The game found where the installer runs: only the game question.
  game_detected = -1;
  std::strcpy(cwd, "C:\\OLD");
  answer_waits({kYes});
  std::strcpy(target_path, "C:\\OLD");
  EXPECT_EQ(validate_target_path(), -1);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_TRUE(shown(0, "Game already detected in directory:"));
  EXPECT_TRUE(shown(0, install_update_edition ? "Update here?" : "Overwrite anyway?"));
}

TEST_F(InstallationTest, TargetDialogRetriesWithTheDefaultAndCancels) {
  game_detected = 0;
  // The refused default: the root alert, the dialog again, then Escape.
  std::strcpy(default_target_path, "C:\\");
  answer_waits({kEnter, kEnter, kEscape});
  EXPECT_EQ(determine_target_path(), -1);
  EXPECT_TRUE(shown(0, "Select the directory to which you would"));
  EXPECT_TRUE(shown(1, "Never, ever, install programs"));
  EXPECT_TRUE(shown(2, "Path:"));
  EXPECT_EQ(unanswered_, 0);

  std::strcpy(default_target_path, "C:\\KVX\\VRACE");
  answer_waits({kEnter});
  EXPECT_EQ(determine_target_path(), 0);
  EXPECT_STREQ(target_path, "C:\\KVX\\VRACE");
}

TEST_F(InstallationTest, SourceDriveDialog) {
  struct Case {
    int start_drive;
    host::keyboard::KeyWord key;
    int result;
    int chosen;
  } cases[] = {
      {3, kEnter, 0, 'A'},  // A: first and the default
      {2, kEnter, 0, 'B'},  // started from B: offers B: first
      {3, 0x3062 /* b */, 0, 'B'},
      {3, kEscape, -1, 'A'},  // Escape cancels rather than choosing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_drive);
    drive = c.start_drive;
    source_drive = 'A';
    answer_waits({c.key});
    EXPECT_EQ(determine_source_drive(), c.result);
    EXPECT_EQ(source_drive, c.chosen);
    EXPECT_TRUE(shown(0, install_update_edition ? "from which you wish to update, or"
                                                : "from which you wish to install, or"));
  }
}

// ---- master index and space ------------------------------------------------------

TEST_F(InstallationTest, ClusterRounding) {
  struct Case {
    std::int64_t bytes, cluster, taken;
  } cases[] = {{0, 512, 512},
               {1, 512, 512},
               {512, 512, 512},
               {513, 512, 1024},
               {100000, 32768, 131072},
               {7, 0, 7},
               {2147483647, 512, 2147483648}};
  for (const Case& c : cases) EXPECT_EQ(round_to_cluster(c.bytes, c.cluster), c.taken) << c.bytes;
  // A 64 KiB cluster would be 0 in 16 bits: the whole product counts.
  EXPECT_EQ(cluster_size(diskfree_t{10, 5, 128, 512}), 65536);
  EXPECT_EQ(cluster_size(diskfree_t{10, 5, 0, 512}), 1);
}

TEST_F(InstallationTest, IndexTotals) {
  host::dos::set_simulated_free(2, 1 << 20);                     // 512-byte clusters
  write_file(floppy() / "INSTALL.EXE", std::string(1000, 'x'));  // two clusters
  write_file(floppy() / "EMPTY", "");                            // one cluster
  // and the index itself, in the current directory too: one cluster.
  std::strcpy(target_path, "C:\\KVX");
  struct Case {
    std::vector<IndexRecord> records;
    int lots_of_work_space;
    std::int32_t size;
  } cases[] = {
      {{}, -1, 4 * 512 + 1490000},
      {{record(5000, 0), record(70000, 1025)}, -1, 4 * 512 + 512 + 1536 + 1490000},
      {{record(5000, 0), record(70000, 1025)}, 0, 4 * 512 + 512 + 1536 + 70000},
      {{record(-9, 10)}, 0, 4 * 512 + 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records.size());
    use_lots_of_work_space = c.lots_of_work_space;
    write_index(static_cast<std::int16_t>(c.records.size()), c.records);
    answer_waits({});
    EXPECT_EQ(load_master_disk(), 0);
    EXPECT_EQ(install_size, c.size);
    EXPECT_EQ(target_drive, 'C');
    EXPECT_EQ(target_disk_space.sectors_per_cluster * target_disk_space.bytes_per_sector, 512);
    EXPECT_TRUE(screens_.empty());
  }
}

TEST_F(InstallationTest, BrokenIndexesEndWithTheirMessage) {
  struct Case {
    std::int16_t num_files;
    int records;
    std::size_t keep;
    const char* message;
  } cases[] = {
      {2, 2, 12 + 98 + 50, "Failed to read index record #1."},
      {3, 1, std::string::npos, "Failed to read index record #1."},
      {32767, 1, std::string::npos, "Failed to read index record #1."},
      {-1, 1, std::string::npos, "Failed to read index file game record."},
      {1, 1, 7, "Failed to read index file game record."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_index(c.num_files, std::vector<IndexRecord>(c.records, record(10, 10)), c.keep);
    answer_waits({kEnter});
    EXPECT_EQ(load_master_disk(), -1);
    EXPECT_TRUE(shown(0, c.message)) << screens_.front();
  }
}

TEST_F(InstallationTest, DiskPromptUntilTheIndexIsThere) {
  // Every key but Escape asks again; the third answer comes with the disk.
  answer_waits({});
  std::size_t waits = 0;
  headless_->set_idle_handler([&] {
    screens_.push_back(screen_text());
    if (++waits == 3) write_index(0, {});
    host::keyboard::push_key(kEnter);
  });
  EXPECT_EQ(load_master_disk(), 0);
  ASSERT_EQ(screens_.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(shown(i, "Please insert disk A in drive 'A' and press ENTER..."));
  }

  answer_waits({kEscape});
  std::filesystem::remove(floppy() / "REDURID.IDX");
  EXPECT_EQ(load_master_disk(), -1);
  EXPECT_EQ(screens_.size(), 1u);
}

TEST_F(InstallationTest, AnEmptyDriveAsksForTheDiskWithoutACriticalError) {
  ASSERT_TRUE(
      host::dos::configure_drives("A=|" + floppy().string() + ";C=" + hard_disk().string()));
  write_index(0, {});
  std::size_t waits = 0;
  screens_.clear();
  headless_->set_idle_timeout(1000000);
  headless_->set_idle_handler([&] {
    screens_.push_back(screen_text());
    if (++waits == 1) host::dos::insert_next_disk(0);
    host::keyboard::push_key(kEnter);
  });
  std::strcpy(target_path, "C:\\KVX");
  EXPECT_EQ(load_master_disk(), 0);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_TRUE(shown(0, "Please insert disk A in drive 'A'"));
  EXPECT_FALSE(shown(0, "error"));
}

TEST_F(InstallationTest, SpaceCheck) {
  struct Case {
    int size_number;
    std::int32_t computed;
    std::uint16_t free_clusters;
    bool asks;
  } cases[] = {
      {1, 0, 12270, true},        // 6,282,240 < 6,282,382
      {1, 0, 12271, false},       // 6,282,752
      {2, 99999999, 7366, true},  // the fixed figure, whatever the index said
      {2, 99999999, 7367, false},
      {0, 1024, 2, false},  // update: the computed figure, exactly enough
      {0, 1025, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size_number << " " << c.free_clusters);
    installnum = c.size_number;
    install_size = c.computed;
    target_disk_space = diskfree_t{65535, c.free_clusters, 1, 512};
    target_drive = 'C';
    for (auto [key, result] : {std::pair{kEnter, 0}, std::pair{kEscape, -1}, std::pair{kNo, -1}}) {
      answer_waits({key});
      EXPECT_EQ(disk_space_check(), c.asks ? result : 0);
      EXPECT_EQ(screens_.size(), c.asks ? 1u : 0u);
      if (c.asks) {
        EXPECT_TRUE(shown(0, "DISK SPACE WARNING!"));
        EXPECT_TRUE(shown(0, "Drive C reports only " + std::to_string(c.free_clusters * 512) +
                                 " bytes available."));
        EXPECT_TRUE(
            shown(0, std::to_string(install_size) + " bytes are required to install the game,"));
      }
    }
  }
}

// ---- the copier's command ---------------------------------------------------------

TEST_F(InstallationTest, CopierCommandTail) {
  std::strcpy(target_path, "C:\\KVX\\VRACE");
  struct Case {
    int mouse, lots, size;
    int drive_letter;
    const char* tail;
  } cases[] = {
      {1, -1, 1, 'A', "A: C:\\KVX\\VRACE -cml1"},
      {1, 0, 2, 'A', "A: C:\\KVX\\VRACE -cmwl2"},
      {0, -1, 3, 'B', "B: C:\\KVX\\VRACE -cl3"},
      {0, 0, 0, 'A', "A: C:\\KVX\\VRACE -cwl0"},
  };
  const std::int16_t saved_mouse = mouse_driver;
  for (const Case& c : cases) {
    mouse_driver = static_cast<std::int16_t>(c.mouse);
    use_lots_of_work_space = c.lots;
    installnum = c.size;
    source_drive = c.drive_letter;
    EXPECT_EQ(copier_command_tail(), c.tail);
  }
  mouse_driver = saved_mouse;
}

TEST_F(InstallationTest, CopierInTheCurrentDirectoryIsPreferred) {
  start_on(2, "\\GAME");
  EXPECT_EQ(copier_path("A:"), "A:\\RIVERER.EXE");
  write_file(hard_disk() / "GAME" / "riverer.exe", "x");
  EXPECT_EQ(copier_path("A:"), "RIVERER.EXE");
}

// ---- console lines of the copier ---------------------------------------------------

class CopierLinesTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    std::strcpy(target_path, "C:\\KVX\\VRACE");
    show_bar_window();
    show_file_window();
    trap_copier_output();
  }
  void TearDown() override {
    window_restore_output();
    InstallationTest::TearDown();
  }
  static void copier_says(const std::string& text) { host::dos::console_write(text); }
  // Filled cells of the installation (line 1) and disk (line 3) bars.
  static int bar(int line) {
    int cells = 0;
    for (int x = 0; x < 80; ++x) cells += ch(x, bar_window.ul_y + 1 + line) == 2 ? 1 : 0;
    return cells;
  }
};

TEST_F(CopierLinesTest, WindowsAndLabels) {
  EXPECT_EQ(file_window.ul_y, 8);
  EXPECT_EQ(file_window.lr_y, 12);
  EXPECT_NE(row(8).find("Installing to C:\\KVX\\VRACE"), std::string::npos);
  EXPECT_EQ(bar_window.ul_y, 16);
  EXPECT_EQ(bar_window.lr_y, 22);
  EXPECT_NE(row(16).find("Progress Report"), std::string::npos);
  EXPECT_EQ(row(18).substr(3, 14), install_update_edition ? "Update:       " : "Installation: ");
  EXPECT_EQ(row(20).substr(3, 14), "Current Disk: ");
}

TEST_F(CopierLinesTest, ProgressLines) {
  struct Step {
    const char* line;
    int install_cells, disk_cells;
  } steps[] = {
      {"Progress disk %40 total %10\r", 5, 23},
      {"Progress %40\r", 23, 23},                       // one '%': both bars
      {"Progress nothing new\r", 23, 23},               // no '%': kept
      {"progress %90 %90\r", 23, 23},                   // keywords are case-sensitive
      {"Progress %2 %50\r", 29, 1},                     // the disk bar dropped: both cleared first
      {"Progress %1 %100\r", 58, 0},                    // 1 % draws nothing
      {"Progress %250 %-7\r", 0, 58},                   // nonsense stays inside the bar
      {"Progress %99999999999 %2147483647\r", 58, 58},  // and so do figures near int's limits
      {"Progress %100\n %100\r", 58, 58},               // a line feed does not end the line
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    copier_says(s.line);
    EXPECT_EQ(bar(1), s.install_cells);
    EXPECT_EQ(bar(3), s.disk_cells);
    EXPECT_EQ(ch(bar_window.lr_x, bar_window.ul_y + 2), 0xB3) << "the frame stays whole";
  }
}

TEST_F(CopierLinesTest, FileLines) {
  struct Step {
    const char* line;
    const char* shown;
  } steps[] = {
      {"Copying > DATA\\CAR01.DAT\r", "File: DATA\\CAR01.DAT"},
      {"Stream -> SOUND.DRV\r", "File: SOUND.DRV"},
      {"Copying without a mark\r", "File: SOUND.DRV"},
      {"Copying >\r", "File: "},
      {"Please note: Copying > X\r", nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    copier_says(s.line);
    if (s.shown != nullptr) {
      EXPECT_NE(row(10).find(s.shown), std::string::npos) << row(10);
    }
    copier_says("x\r");  // takes any disk box away
  }
  // A name far longer than the window is cut inside its frame.
  copier_says("Copying > " + std::string(200, 'N') + "\r");
  EXPECT_EQ(ch(file_window.lr_x, 10), 0xB3);
  EXPECT_EQ(ch(file_window.lr_x - 1, 10), 'N');
  EXPECT_EQ(ch(file_window.ul_x + 1, 10), 'F');
}

TEST_F(CopierLinesTest, DiskBoxGoesWithTheNextOutputErrorBoxWaits) {
  const std::string before = page();
  copier_says("Please insert disk 2 in drive A: and press ENTER...\r");
  EXPECT_NE(row(13).find("Please insert disk 2 in drive A: and press ENTER..."), std::string::npos);
  EXPECT_EQ(disk_message_showing, -1);
  copier_says("\n");  // a line feed is not output the box waits for
  EXPECT_EQ(disk_message_showing, -1);
  copier_says("\r");
  EXPECT_EQ(page(), before);

  answer_waits({kEnter});
  copier_says("Error: the disk is full\r");
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_TRUE(shown(0, "Error: the disk is full"));
  EXPECT_EQ(page(), before);

  // A line longer than the copier's line buffer keeps its start, overruns nothing.
  copier_says("User " + std::string(1000, 'u') + "\r");
  EXPECT_NE(row(13).find("User uuu"), std::string::npos);
  EXPECT_EQ(ch(77, 13), 0xB3);
}

}  // namespace
