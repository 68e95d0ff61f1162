// mkdisks and the installers' game table: the default table it writes, a
// table checked, filled in from the set and put onto disk 1 and into the
// set, and a bad table refused before anything is written.
#include <gtest/gtest.h>

#include "installer/game_table_reader.h"
#include "tests/tools/disk_set_fixture.h"
#include "tools/diskset/diskset.h"
#include "tools/diskset/table_file.h"

namespace {

std::string text_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class MkdisksTableTest : public DiskSetTest {
 protected:
  void SetUp() override {
    DiskSetTest::SetUp();
    write_tree({{"VR.EXE", Bytes(5000, 'v'), 0},
                {"DATA/BIG.DAT", Bytes(10000, 'b'), 0},
                {"SMALL.DAT", Bytes(100, 's'), 0}});
    std::ofstream(dir_ / "sizes.txt") << "DATA/BIG.DAT 1\n";
  }
  std::string default_table() {
    EXPECT_EQ(run("mkdisks", "--default-table " + path("base.tbl")), 0) << stderr_;
    return text_of(dir_ / "base.tbl");
  }
};

TEST_F(MkdisksTableTest, TheDefaultTableIsTheBuiltInOne) {
  game_table::Table read;
  std::string why;
  default_table();
  ASSERT_TRUE(table_file::load(path("base.tbl"), read, why)) << why;
  EXPECT_EQ(read, game_table::builtin());
}

TEST_F(MkdisksTableTest, FillsInTheFiguresAndPutsTheTableOnDiskOneAndInTheSet) {
  std::string text = default_table();
  // Sizes 1 and 3 leave their figures to mkdisks; size 2 keeps its own.
  text = with(text, "text = '~Full Game Installation (6.28 Mb Disk Space)'\nbytes = 6282382\n",
              "text = '~Full Game Installation ({MB} Mb Disk Space)'\n");
  text = with(text, "text = '~Small Game Installation (2.19 Mb Disk Space)'\nbytes = 2194956\n",
              "text = '~Small Game Installation ({MB} Mb)'\n");
  std::ofstream(dir_ / "zq.tbl") << text;
  ASSERT_EQ(make_disks("--sizes " + path("sizes.txt") + " --table " + path("zq.tbl")), 0)
      << stderr_;

  game_table::Table on_disk;
  std::string why;
  ASSERT_TRUE(table_file::load(path("out/DISK1/INSTALL.TBL"), on_disk, why)) << why;
  ASSERT_EQ(on_disk.sizes.size(), 3u);
  // Whole 4 KiB clusters: VR.EXE 8192, BIG.DAT 12288 (size 1 only), SMALL.DAT 4096.
  EXPECT_EQ(on_disk.sizes[0].bytes, 8192 + 12288 + 4096);
  EXPECT_EQ(game_table::size_menu_text(on_disk.sizes[0]),
            "~Full Game Installation (0.02 Mb Disk Space)");
  EXPECT_EQ(on_disk.sizes[1].bytes, 3771795);
  EXPECT_EQ(on_disk.sizes[2].bytes, 8192 + 4096);

  // The same table goes into the set, for every size, at the game's top.
  diskset::Index index;
  ASSERT_TRUE(diskset::parse_index(read_file(path("out/DISK1/REDURID.IDX")), index, why)) << why;
  bool found = false;
  for (const diskset::Entry& e : index.entries) {
    if (e.path != "INSTALL.TBL") continue;
    found = true;
    EXPECT_STREQ(e.record.target, "123;");
    EXPECT_EQ(
        e.record.decompress_size,
        static_cast<std::int32_t>(std::filesystem::file_size(dir_ / "out/DISK1/INSTALL.TBL")));
  }
  EXPECT_TRUE(found);
}

TEST_F(MkdisksTableTest, ATablesInTheTreeIsCheckedToo) {
  std::ofstream(dir_ / "src" / "INSTALL.TBL") << with(default_table(), "x = 24", "x = 99");
  EXPECT_EQ(make_disks(""), 2);
  EXPECT_NE(stderr_.find("INSTALL.TBL:"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("config.screen[0].menu[0].x"), std::string::npos) << stderr_;
}

TEST_F(MkdisksTableTest, ABrokenTableIsRefusedBeforeAnythingIsWritten) {
  const std::string text = with(default_table(), "y = 2", "y = 2 2");
  std::ofstream(dir_ / "bad.tbl") << text;
  EXPECT_EQ(make_disks("--table " + path("bad.tbl")), 2);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(
              text.begin(), text.begin() + static_cast<long>(text.find("y = 2 2")), '\n'));
  EXPECT_EQ(stderr_.rfind("mkdisks: " + path("bad.tbl") + ":" + std::to_string(line) + ": ", 0), 0u)
      << stderr_;
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1) << stderr_;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(MkdisksTableTest, AFigureThatMakesTheMenuTextTooLongIsRefused) {
  std::string text = default_table();
  text = with(text, "text = '~Full Game Installation (6.28 Mb Disk Space)'\nbytes = 6282382\n",
              "text = '~Full Game Installation of everything there is ({MB} Mb of Disk!)'\n");
  std::ofstream(dir_ / "long.tbl") << text;
  EXPECT_EQ(make_disks("--table " + path("long.tbl")), 2);
  EXPECT_NE(stderr_.find("size[0].text"), std::string::npos) << stderr_;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

}  // namespace
