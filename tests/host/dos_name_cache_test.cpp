// The names the DOS world keeps per host directory: after its own creates,
// renames and deletes, and after changes other programs make, a directory
// lists and resolves exactly as a fresh reading of it would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"
#include "tests/host/dos_fixture.h"

namespace {

namespace dos = host::dos;
using dos_test::DosWorld;

// DOS name and host path of every entry of `dir`, in listing order.
using Entries = std::vector<std::pair<std::string, std::string>>;

class DosNameCache : public DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    map_c();
  }

  Entries listed(const std::string& dir) {
    Entries out;
    dos::FindRecord rec;
    const std::uint8_t all = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
    for (bool more = dos::find_first(dir + "\\*.*", all, rec); more; more = dos::find_next(rec)) {
      const std::string name = rec.name;
      if (name == "." || name == "..") continue;
      std::string host;
      EXPECT_TRUE(dos::host_path(dir + "\\" + name, host)) << name << " is listed but not found";
      out.emplace_back(name, host);
    }
    return out;
  }

  // The listing as kept, then as a fresh reading gives it: they must agree.
  void expect_as_fresh(const std::string& dir, const std::string& step) {
    SCOPED_TRACE(step);
    const Entries kept = listed(dir);
    dos::detail::clear_listing_cache();
    EXPECT_EQ(kept, listed(dir));
  }

  void make(const std::string& name) {
    dos::Handle h = -1;
    ASSERT_TRUE(dos::create(name, 0, h)) << name << ": " << dos::last_error();
    dos::close(h);
  }
};

// Short forms are numbered in the sorted order of the host names; the kit's
// own changes that add or take away a short form, or a name looking like
// one, number them as a fresh reading would.
TEST_F(DosNameCache, OwnChangesKeepTheNumberingOfAFreshReading) {
  put("c/D/long name one.txt", "1");
  put("c/D/long name two.txt", "2");
  put("c/D/readme.txt", "r");
  put("c/D/Readme.TXT", "R");
  const Entries start = listed("D");
  ASSERT_EQ(start.size(), 4u);
  expect_as_fresh("D", "start");
  make("D\\LONGNA~3.TXT");  // a plain name shaped as a short form
  expect_as_fresh("D", "a name shaped as a short form");
  make("D\\NEW.TXT");
  expect_as_fresh("D", "a new plain name");
  ASSERT_TRUE(dos::rename("D\\LONGNA~1.TXT", "D\\SHORT.TXT"));  // a short form goes
  expect_as_fresh("D", "rename of a short form");
  EXPECT_EQ(get("c/D/SHORT.TXT"), "1");
  ASSERT_TRUE(dos::delete_file("D\\README.TXT"));  // the holder of a name others wait for
  expect_as_fresh("D", "delete of a name a case variant waits for");
  ASSERT_TRUE(dos::make_directory("D\\LONGNA~2"));
  expect_as_fresh("D", "a directory shaped as a short form");
  ASSERT_TRUE(dos::remove_directory("D\\LONGNA~2"));
  expect_as_fresh("D", "that directory removed");
  ASSERT_TRUE(dos::rename("D\\NEW.TXT", "D\\OLD.TXT"));
  ASSERT_TRUE(dos::delete_file("D\\LONGNA~3.TXT"));
  expect_as_fresh("D", "rename and delete of plain names");
  ASSERT_TRUE(dos::rename("D\\OLD.TXT", "MOVED.TXT"));  // into the parent directory
  expect_as_fresh("D", "moved out");
  expect_as_fresh("", "moved in");
}

// What another program does to a directory is seen at the next call, even
// right after the kit's own change to the same directory.
TEST_F(DosNameCache, ChangesByOtherProgramsAreSeenAtOnce) {
  mkdir("c/D");
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    make("D\\F" + n + ".TXT");
    put("c/D/other program " + n + ".txt", n);  // needs a short form
    put("c/D/lower" + n + ".txt", n);
    dos::Handle h = -1;
    ASSERT_TRUE(dos::open("D\\LOWER" + n + ".TXT", dos::Access::kRead, h));
    dos::close(h);
    if (i % 3 == 1) {
      ASSERT_EQ(std::rename(at("c/D/lower" + n + ".txt").c_str(), at("c/D/gone" + n).c_str()), 0);
      EXPECT_FALSE(dos::open("D\\LOWER" + n + ".TXT", dos::Access::kRead, h));
      ASSERT_TRUE(dos::open("D\\GONE" + n, dos::Access::kRead, h));
      dos::close(h);
    }
    if (i % 5 == 2) {
      ASSERT_TRUE(std::filesystem::remove(at("c/D/F" + n + ".TXT")));
      EXPECT_FALSE(dos::open("D\\F" + n + ".TXT", dos::Access::kRead, h));
      EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
    }
    expect_as_fresh("D", "after a change of another program");
  }
}

// A directory put in the place of another under the same name is read
// afresh.
TEST_F(DosNameCache, ADirectoryReplacedIsReadAgain) {
  put("c/D/OLD.TXT", "old");
  dos::Handle h = -1;
  ASSERT_TRUE(dos::open("D\\OLD.TXT", dos::Access::kRead, h));
  dos::close(h);
  std::filesystem::rename(at("c/D"), at("c/E"));
  put("c/D/NEW.TXT", "new");
  EXPECT_FALSE(dos::open("D\\OLD.TXT", dos::Access::kRead, h));
  ASSERT_TRUE(dos::open("D\\NEW.TXT", dos::Access::kRead, h));
  dos::close(h);
  ASSERT_TRUE(dos::open("E\\OLD.TXT", dos::Access::kRead, h));
  dos::close(h);
}

}  // namespace
