#include "host/disk_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace host::disk_state {
namespace {

class DiskStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        (std::filesystem::temp_directory_path() / ("disk_state_test_" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  static std::string text_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string dir_;
};

TEST_F(DiskStateFile, MadeExclusivelyForThisUserAndReadBack) {
  std::string why;
  const std::string path = create(dir_, {{0, 2}, {1, 0}}, why);
  ASSERT_FALSE(path.empty()) << why;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(path.rfind(dir_ + "/hostdos-disks-", 0), 0u) << path;
  EXPECT_TRUE(check(path, why)) << why;

  std::vector<Position> read_back;
  ASSERT_TRUE(read(path, read_back));
  ASSERT_EQ(read_back.size(), 2u);
  EXPECT_EQ(read_back[0].drive, 0);
  EXPECT_EQ(read_back[0].position, 2);
  EXPECT_EQ(read_back[1].drive, 1);

  ASSERT_TRUE(write(path, {{0, 1}}));
  ASSERT_TRUE(read(path, read_back));
  ASSERT_EQ(read_back.size(), 1u);
  EXPECT_EQ(read_back[0].position, 1);
  // The owner line stays, no file is left beside it.
  EXPECT_EQ(text_of(path).rfind("HOSTDOS-DISKS " + std::to_string(::getpid()) + " ", 0), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// Whatever else a name leads to is refused before anything could wait on it,
// and never replaced.
TEST_F(DiskStateFile, RefusesWhatTheKitDidNotMake) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(at("folder"));
  std::ofstream(at("notes.txt")) << "A 1\n";  // the old form, or anybody's file
  std::ofstream(at("empty"));
  std::string why;
  const std::string made = create(dir_, {{0, 0}}, why);
  ASSERT_FALSE(made.empty());
  std::filesystem::create_symlink(made, at("link"));
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {at("fifo"), "a FIFO, not a file"},
      {at("folder"), "a folder, not a file"},
      {"/dev/null", "a device, not a file"},
      {at("notes.txt"), "not a disk-state file this kit made"},
      {at("empty"), "not a disk-state file this kit made"},
      {at("link"), "a symbolic link, not a file"},
      {at("missing"), "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_FALSE(check(c.path, reason));
    EXPECT_EQ(reason, c.reason);
    std::vector<Position> positions;
    EXPECT_FALSE(read(c.path, positions));
    EXPECT_FALSE(write(c.path, {{0, 3}}));
  }
  EXPECT_EQ(text_of(at("notes.txt")), "A 1\n");
  EXPECT_TRUE(std::filesystem::is_fifo(at("fifo")));
  EXPECT_FALSE(std::filesystem::exists(at("missing")));
}

// A program killed before it could remove its state file leaves it behind;
// the next one to make a state file removes it, and only it.
TEST_F(DiskStateFile, FilesOfEndedOwnersAreRemoved) {
  int made[2];
  ASSERT_EQ(::pipe(made), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string why;
    const std::string path = create(dir_, {{0, 1}}, why);
    const bool ok = !path.empty() && ::write(made[1], "1", 1) == 1;
    ::_exit(ok ? 0 : 1);
  }
  ::close(made[1]);
  char c = 0;
  ASSERT_EQ(::read(made[0], &c, 1), 1);
  ::close(made[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string why;
  const std::string mine = create(dir_, {{0, 0}}, why);
  ASSERT_FALSE(mine.empty());
  std::ofstream(at("hostdos-disks-other")) << "A 1\n";  // not a state file: left alone
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3);

  EXPECT_EQ(remove_stale(dir_), 1);
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(at("hostdos-disks-other")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
  EXPECT_EQ(remove_stale(dir_), 0);
}

}  // namespace
}  // namespace host::disk_state
