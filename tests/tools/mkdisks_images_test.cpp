// mkdisks --images: the disk set as FAT12 floppy images. Read back by the
// tools of others (fsck.fat checks each image, mcopy extracts it) and
// installed by the real copier straight from the images on a disk changer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/disk_set_fixture.h"

namespace {

bool have_tool(const char* tool) {
  for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
    if (::access((std::string(dir) + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

class MkdisksImagesTest : public DiskSetTest {
 protected:
  void SetUp() override {
    DiskSetTest::SetUp();
    if (!have_tool("mcopy") || !have_tool("fsck.fat")) {
      GTEST_SKIP()
          << "needs mtools and dosfstools (apt-get install mtools dosfstools; kit.sh installs)";
    }
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  }
  // A tree that takes a few 160K disks.
  std::vector<TreeFile> tree() {
    return {
        {"README.TXT", text_bytes(3000, 1), local_time(1995, 5, 5, 5, 5, 4)},
        {"vr.exe", random_bytes(150000, 3), local_time(1996, 7, 8, 9, 10, 11)},
        {"Data/Track1.txt", text_bytes(40000, 4), local_time(1997, 1, 1, 0, 0, 0)},
        {"DATA/CARS/CAR01.DAT", random_bytes(200000, 5), local_time(1998, 2, 3, 4, 5, 6)},
        {"EMPTY", {}, local_time(1990, 1, 1, 0, 0, 0)},
    };
  }
  std::vector<std::string> images(const std::string& out = "out") const {
    std::vector<std::string> r;
    for (int d = 1; std::filesystem::exists(dir_ / out / ("DISK" + std::to_string(d) + ".IMG"));
         ++d) {
      r.push_back((dir_ / out / ("DISK" + std::to_string(d) + ".IMG")).string());
    }
    return r;
  }
  int shell(const std::string& cmd) {
    const int status = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(MkdisksImagesTest, EveryStandardFormatPassesFsckAndExtractsAsTheFolders) {
  write_tree(tree());
  struct Case {
    std::uint64_t bytes;
    std::size_t min_disks;
  };
  const Case cases[] = {{163840, 3},  {184320, 3},  {368640, 2},  {737280, 1},
                        {1228800, 1}, {1474560, 1}, {1720320, 1}, {2949120, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_EQ(make_disks("--images --disk-size " + std::to_string(c.bytes)), 0) << stderr_;
    EXPECT_TRUE(disks().empty()) << "the disk folders are left behind";
    const std::vector<std::string> set = images();
    ASSERT_GE(set.size(), c.min_disks);
    // mcopy unpacks every image into the folder set the copier installs from.
    std::filesystem::remove_all(dir_ / "unpacked");
    for (std::size_t d = 0; d < set.size(); ++d) {
      EXPECT_EQ(std::filesystem::file_size(set[d]), c.bytes);
      EXPECT_EQ(shell("fsck.fat -n " + set[d]), 0) << set[d] << " is not a sound FAT volume";
      const std::string folder = path("unpacked/DISK" + std::to_string(d + 1));
      std::filesystem::create_directories(folder);
      ASSERT_EQ(shell("mcopy -n -m -i " + set[d] + " '::*' " + folder), 0);
    }
    EXPECT_EQ(read_file(path("unpacked/DISK1/README.TXT")), tree()[0].bytes);
    std::filesystem::remove_all(dir_ / "c");
    std::filesystem::create_directories(dir_ / "c");
    set_disk(0);
    CopierSession s(std::string(KIT_BIN_DIR) + "/riverer", copier_env("unpacked"),
                    "A: C:\\GAME -c0");
    const CopierSession::Result r = s.run(changer_hook(this), nullptr);
    EXPECT_EQ(r.exit_code, 0);
    expect_installed(tree(), dir_ / "c" / "GAME");
  }
}

// The programs cannot start inside an image: they are left out, whatever
// their size, and one line says where they run from.
TEST_F(MkdisksImagesTest, TheProgramsStayOutOfTheImages) {
  write_tree(tree());
  const std::string big(3 * 1000 * 1000, 'p');
  for (const char* p : {"riverer", "install", "update"}) std::ofstream(dir_ / "prog" / p) << big;
  ASSERT_EQ(make_disks("--images"), 0) << stderr_;
  const std::vector<std::string> set = images();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(set[0]), 1474560u);
  std::filesystem::create_directories(dir_ / "unpacked");
  ASSERT_EQ(shell("mcopy -n -m -i " + set[0] + " '::*' " + path("unpacked")), 0);
  for (const char* name : {"RIVERER.EXE", "INSTALL.EXE", "UPDATE.EXE"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "unpacked" / name)) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "unpacked" / "REDURID.IDX"));
  EXPECT_NE(stdout_.find("the programs are not on the images"), std::string::npos) << stdout_;
  EXPECT_NE(stdout_.find(path("prog") + "/install,"), std::string::npos) << stdout_;
}

TEST_F(MkdisksImagesTest, TheCopierInstallsStraightFromTheImages) {
  write_tree(tree());
  ASSERT_EQ(make_disks("--images --compress --disk-size 163840"), 0) << stderr_;
  const std::vector<std::string> set = images();
  ASSERT_GE(set.size(), 2u);
  std::string changer;
  for (const std::string& i : set) changer += (changer.empty() ? "" : "|") + i;
  set_disk(0);
  CopierSession s(std::string(KIT_BIN_DIR) + "/riverer",
                  {"HOSTDOS_DRIVES=A=" + changer + ";C=" + path("c"),
                   "HOSTDOS_DISKSTATE=" + state_file(), "HOSTDOS_CWD=C:\\"},
                  "A: C:\\GAME -c0");
  int prompts = 0;
  const CopierSession::Result r = s.run(
      [&](CopierSession& session, const std::string& line) {
        if (line.rfind("Please insert disk", 0) == 0) ++prompts;
        changer_hook(this)(session, line);
      },
      nullptr);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GE(prompts, 1);
  EXPECT_TRUE(r.critical.empty());
  expect_installed(tree(), dir_ / "c" / "GAME");
}

TEST_F(MkdisksImagesTest, SizesThatAreNoFloppyAreRefused) {
  write_tree(tree());
  for (const char* size : {"1457664", "1000000", "163841"}) {
    SCOPED_TRACE(size);
    EXPECT_NE(make_disks(std::string("--images --disk-size ") + size), 0);
    EXPECT_NE(stderr_.find("1474560 (1.44M)"), std::string::npos) << stderr_;
  }
}

}  // namespace
