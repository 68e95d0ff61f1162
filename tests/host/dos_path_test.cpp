// Drive map, DOS paths and their resolution to host paths inside the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/dos.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

using dos_test::DosWorld;

TEST(DosNames, HostNamesThatAreValid83NamesListUpperCase) {
  struct Case {
    const char* host;
    const char* dos;  // "" = no 8.3 name of its own
  } cases[] = {
      {"readme.txt", "README.TXT"},
      {"VRCE.$$$", "VRCE.$$$"},
      {"a", "A"},
      {"riverer", "RIVERER"},
      {"12345678.123", "12345678.123"},
      {"123456789.txt", ""},
      {"name.html", ""},
      {"two.dots.txt", ""},
      {"trailing.", ""},
      {"with space.txt", ""},
      {"plus+.txt", ""},
      {"ümlaut.txt", ""},
      {".hidden", ""},
      {"", ""},
      {"{a}~!.#%&", "{A}~!.#%&"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::dos_name_of(c.host), c.dos) << c.host;
}

TEST_F(DosWorld, DriveMapParsesAndRoundTrips) {
  ASSERT_TRUE(dos::configure_drives("c=" + at("c") + ";A=" + at("d1") + "|" + at("d2")));
  EXPECT_TRUE(dos::drive_valid(0));
  EXPECT_FALSE(dos::drive_valid(1));
  EXPECT_TRUE(dos::drive_valid(2));
  EXPECT_EQ(dos::current_drive(), 0);  // the first mapped drive
  EXPECT_EQ(dos::drive_map_text(), "A=" + at("d1") + "|" + at("d2") + ";C=" + at("c"));
  EXPECT_EQ(dos::disk_positions(0), 3);  // two disks and the empty position
  EXPECT_EQ(dos::disk_positions(2), 1);
}

TEST_F(DosWorld, MalformedDriveMapKeepsTheOldMap) {
  map_c();
  for (const char* bad : {"", "C", "1=/tmp", "C:/tmp", "C=", "C=/a;C=/b", "CC=/tmp"}) {
    EXPECT_FALSE(dos::configure_drives(bad)) << bad;
    EXPECT_EQ(dos::last_error(), dos::kInvalidDrive);
    EXPECT_TRUE(dos::drive_valid(2)) << bad;
    EXPECT_EQ(dos::drive_root(2), at("c"));
  }
}

TEST_F(DosWorld, FullPathFoldsDotsCutsTo83AndUpperCases) {
  map_c();
  mkdir("c/game");
  ASSERT_TRUE(dos::change_directory("\\game"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"file.txt", "C:\\GAME\\FILE.TXT"},
      {"..\\x", "C:\\X"},
      {"..\\..\\..\\x", "C:\\X"},  // ".." at the root stays at the root
      {"/a/b/../c", "C:\\A\\C"},
      {"c:sub", "C:\\GAME\\SUB"},
      {"C:\\", "C:\\"},
      {".", "C:\\GAME"},
      {"longfilename.text", "C:\\GAME\\LONGFILE.TEX"},
      {"a.\\b", "C:\\GAME\\A\\B"},
      {"*.TXT", "C:\\GAME\\*.TXT"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(dos::full_path(c.in, out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out;
  EXPECT_FALSE(dos::full_path("Q:\\X", out));
  EXPECT_EQ(dos::last_error(), dos::kInvalidDrive);
  for (const char* bad : {"a<b", "a|b", "a\"b", "x.y.z", "...", ".txt", "a:b\\c:d"}) {
    EXPECT_FALSE(dos::full_path(bad, out)) << bad;
  }
}

TEST_F(DosWorld, OverLongPathsFailInsteadOfOverrunning) {
  map_c();
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "\\DIRNAME" + std::to_string(i % 10);
  std::string out;
  EXPECT_FALSE(dos::full_path(deep, out));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  // A single absurdly long component is cut to 8.3 like DOS does.
  ASSERT_TRUE(dos::full_path(std::string(5000, 'a') + "." + std::string(5000, 'b'), out));
  EXPECT_EQ(out, "C:\\AAAAAAAA.BBB");
}

// DOS keeps a directory of at most 63 characters: deeper directories
// cannot be made, entered or hold a file that is opened or created, so no
// caller ever sees a directory DOS could not have shown.
TEST_F(DosWorld, DirectoriesStayWithinDosLimit) {
  map_c();
  // Seven levels of 8 characters and their backslashes: 62 characters.
  std::string dir;
  for (int i = 0; i < 7; ++i) {
    dir += (i ? "\\" : "") + std::string("DIRNAME") + std::to_string(i);
    ASSERT_TRUE(dos::make_directory("\\" + dir)) << dir;
  }
  ASSERT_EQ(dir.size(), 62u);
  EXPECT_FALSE(dos::make_directory("\\" + dir + "\\X"));  // 64 characters
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  EXPECT_FALSE(exists("c/DIRNAME0/DIRNAME1/DIRNAME2/DIRNAME3/DIRNAME4/DIRNAME5/DIRNAME6/X"));
  ASSERT_TRUE(dos::change_directory("\\" + dir));
  std::string cwd;
  ASSERT_TRUE(dos::current_directory(dos::kDefaultDrive, cwd));
  EXPECT_EQ(cwd, dir);
  dos::Handle h = -1;
  ASSERT_TRUE(dos::create("FILE.TXT", 0, h));  // a file in a 62-character directory
  dos::close(h);
  // A directory made by another program beyond the limit is there on the
  // host, but DOS cannot enter it or reach what it holds.
  mkdir("c/" + [&] {
    std::string host = dir;
    for (char& c : host) c = c == '\\' ? '/' : c;
    return host;
  }() + "/LONGER/INSIDE");
  EXPECT_FALSE(dos::change_directory("LONGER"));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  EXPECT_FALSE(dos::create("LONGER\\NEW.TXT", 0, h));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  EXPECT_FALSE(dos::open("LONGER\\INSIDE\\X", dos::Access::kRead, h));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  ASSERT_TRUE(dos::current_directory(dos::kDefaultDrive, cwd));
  EXPECT_EQ(cwd, dir);
}

// A host directory the user may not read is refused as DOS refused an
// unreadable directory, not entered half-way (with "." but no "..").
TEST_F(DosWorld, UnreadableDirectoriesAreRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  map_c();
  mkdir("c/LOCKED");
  put("c/LOCKED/IN.TXT", "x");
  ASSERT_EQ(::chmod(at("c/LOCKED").c_str(), 0), 0);
  EXPECT_FALSE(dos::change_directory("LOCKED"));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  dos::FindRecord rec;
  EXPECT_FALSE(dos::find_first("LOCKED\\*.*", dos::kAttrDirectory, rec));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  std::string cwd;
  ASSERT_TRUE(dos::current_directory(dos::kDefaultDrive, cwd));
  EXPECT_EQ(cwd, "");
  ::chmod(at("c/LOCKED").c_str(), 0755);
}

TEST_F(DosWorld, ResolvesWithoutRegardToCase) {
  map_c();
  put("c/Game/ReadMe.Txt", "hello");
  std::string h;
  ASSERT_TRUE(dos::host_path("c:\\GAME\\readme.TXT", h));
  EXPECT_EQ(h, at("c/Game/ReadMe.Txt"));
  ASSERT_TRUE(dos::host_path("C:/game/README.TXT", h));
  EXPECT_EQ(h, at("c/Game/ReadMe.Txt"));
  EXPECT_FALSE(dos::host_path("C:\\GAME\\NOPE.TXT", h));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
  EXPECT_FALSE(dos::host_path("C:\\NODIR\\README.TXT", h));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
}

TEST_F(DosWorld, PathsNeverLeaveTheDrive) {
  map_c();
  put("secret.txt", "outside");  // beside the drive's folder
  put("c/inside.txt", "inside");
  std::filesystem::create_symlink(at("secret.txt"), at("c/link_out.txt"));
  std::filesystem::create_symlink(at("c/inside.txt"), at("c/link_in.txt"));
  std::filesystem::create_symlink(tmp_, at("c/updir"));
  std::string h;
  const std::string escapes[] = {
      "..\\secret.txt",
      "C:\\..\\SECRET.TXT",
      "\\..\\..\\..\\SECRET.TXT",
      at("secret.txt"),     // an absolute host path is a DOS path on C:
      "link_out.txt",       // symbolic link out of the drive
      "updir\\secret.txt",  // directory link out of the drive
      std::string("inside.txt\0/../../secret.txt",
                  sizeof("inside.txt\0/../../secret.txt") - 1),  // the path ends at NUL
  };
  for (const auto& p : escapes) {
    if (dos::host_path(p, h)) {
      EXPECT_EQ(h, at("c/inside.txt")) << p;  // only the NUL case finds the file inside
    }
    dos::Handle fh = -1;
    if (dos::open(p, dos::Access::kRead, fh)) {
      char buf[16] = {};
      std::size_t got = 0;
      dos::read(fh, buf, sizeof buf, got);
      EXPECT_EQ(std::string(buf, got), "inside") << p;
      dos::close(fh);
    }
  }
  // A link that stays inside works.
  ASSERT_TRUE(dos::host_path("LINK_IN.TXT", h));
  // Links out are not listed either.
  dos::FindRecord r;
  ASSERT_TRUE(dos::find_first("*.*", dos::kAttrDirectory, r));
  do {
    EXPECT_STRNE(r.name, "LINK_OUT.TXT");
    EXPECT_STRNE(r.name, "UPDIR");
  } while (dos::find_next(r));
}

TEST_F(DosWorld, DirectoriesMakeChangeAndRemove) {
  map_c();
  EXPECT_TRUE(dos::make_directory("game"));
  EXPECT_TRUE(std::filesystem::is_directory(at("c/GAME")));
  EXPECT_FALSE(dos::make_directory("GAME"));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::make_directory("NO\\SUCH"));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  ASSERT_TRUE(dos::change_directory("game"));
  std::string cwd;
  ASSERT_TRUE(dos::current_directory(dos::kDefaultDrive, cwd));
  EXPECT_EQ(cwd, "GAME");
  EXPECT_FALSE(dos::change_directory("nothere"));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  EXPECT_FALSE(dos::remove_directory("\\GAME"));
  EXPECT_EQ(dos::last_error(), dos::kRemoveCurrentDirectory);
  ASSERT_TRUE(dos::change_directory(".."));
  put("c/GAME/f.txt", "x");
  EXPECT_FALSE(dos::remove_directory("GAME"));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  std::filesystem::remove(at("c/GAME/f.txt"));
  EXPECT_TRUE(dos::remove_directory("GAME"));
  EXPECT_FALSE(exists("c/GAME"));
}

TEST_F(DosWorld, CurrentDirectoryIsPerDrive) {
  mkdir("c/one");
  mkdir("d/two");
  ASSERT_TRUE(dos::configure_drives("C=" + at("c") + ";D=" + at("d")));
  ASSERT_TRUE(dos::change_directory("D:\\TWO"));
  EXPECT_EQ(dos::current_drive(), 2);  // CD on another drive does not switch drives
  ASSERT_TRUE(dos::change_directory("ONE"));
  std::string c, d;
  dos::current_directory(2, c);
  dos::current_directory(3, d);
  EXPECT_EQ(c, "ONE");
  EXPECT_EQ(d, "TWO");
  std::string full;
  ASSERT_TRUE(dos::full_path("D:x", full));
  EXPECT_EQ(full, "D:\\TWO\\X");
  EXPECT_FALSE(dos::set_current_drive(5));
  EXPECT_EQ(dos::last_error(), dos::kInvalidDrive);
  EXPECT_TRUE(dos::set_current_drive(3));
}

TEST_F(DosWorld, HostPathsBecomeDosPaths) {
  put("c/Install/install", "");
  put("c/Install/Long Name Dir/x.bin", "");
  map_c();
  EXPECT_EQ(dos::dos_path_of_host(at("c/Install/install")), "C:\\INSTALL\\INSTALL");
  EXPECT_EQ(dos::dos_path_of_host(at("c")), "C:\\");
  EXPECT_EQ(dos::dos_path_of_host(at("c/Install/Long Name Dir/x.bin")),
            "C:\\INSTALL\\LONGNA~1\\X.BIN");
  EXPECT_EQ(dos::dos_path_of_host(at("c/Install/new.txt")),
            "C:\\INSTALL\\NEW.TXT");  // not there yet
  EXPECT_EQ(dos::dos_path_of_host(tmp_), std::nullopt);
  EXPECT_EQ(dos::dos_path_of_host("/"), std::nullopt);
}

// Start-up configuration reads the environment; each case sets and clears it.
class DosEnvironment : public DosWorld {
 protected:
  void TearDown() override {
    for (const char* v :
         {"HOSTDOS_DRIVES", "HOSTDOS_CWD", "HOSTDOS_MEMORY", "HOSTDOS_UMB", "HOSTDOS_PATH"}) {
      ::unsetenv(v);
    }
    if (!old_cwd_.empty()) {
      ASSERT_EQ(::chdir(old_cwd_.c_str()), 0);
    }
    DosWorld::TearDown();
  }
  void enter(const std::string& rel) {
    old_cwd_ = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(at(rel).c_str()), 0);
  }
  std::string old_cwd_;
};

TEST_F(DosEnvironment, DefaultDriveIsTheWorkingDirectoryAsC) {
  mkdir("work");
  enter("work");
  ::unsetenv("HOSTDOS_DRIVES");
  EXPECT_TRUE(dos::configure_from_environment());
  EXPECT_EQ(dos::drive_map_text(), "C=" + std::filesystem::current_path().string());
  EXPECT_EQ(dos::current_drive(), 2);
  std::string full;
  dos::full_path(".", full);
  EXPECT_EQ(full, "C:\\");
}

TEST_F(DosEnvironment, StartsInTheWorkingDirectoryWhenItIsOnADrive) {
  mkdir("a/install/sub");
  mkdir("c");
  enter("a/install/sub");
  ::setenv("HOSTDOS_DRIVES", ("A=" + at("a") + ";C=" + at("c")).c_str(), 1);
  EXPECT_TRUE(dos::configure_from_environment());
  std::string full;
  dos::full_path(".", full);
  EXPECT_EQ(full, "A:\\INSTALL\\SUB");
}

TEST_F(DosEnvironment, HostdosCwdWins) {
  mkdir("a/install");
  mkdir("c/game");
  enter("a/install");
  ::setenv("HOSTDOS_DRIVES", ("A=" + at("a") + ";C=" + at("c")).c_str(), 1);
  ::setenv("HOSTDOS_CWD", "C:\\GAME", 1);
  EXPECT_TRUE(dos::configure_from_environment());
  std::string full;
  dos::full_path(".", full);
  EXPECT_EQ(full, "C:\\GAME");
}

// A start-up directory that does not exist is reported, and the program
// starts at the root of the drive it names.
TEST_F(DosEnvironment, HostdosCwdNamingNoDirectoryStartsAtTheRoot) {
  mkdir("c/game");
  enter("c");
  ::setenv("HOSTDOS_DRIVES", ("C=" + at("c")).c_str(), 1);
  ::setenv("HOSTDOS_CWD", "C:\\NOWHERE", 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dos::configure_from_environment());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("HOSTDOS_CWD=C:\\NOWHERE: no such directory; starting at the root of C:"),
            std::string::npos)
      << said;
  std::string full;
  ASSERT_TRUE(dos::full_path(".", full));
  EXPECT_EQ(full, "C:\\");
}

TEST_F(DosEnvironment, MalformedSettingsFallBackToDefaults) {
  mkdir("work");
  enter("work");
  ::setenv("HOSTDOS_MEMORY", "lots", 1);
  EXPECT_FALSE(dos::configure_from_environment());
  EXPECT_TRUE(dos::drive_valid(2));
  EXPECT_EQ(dos::largest_free_block(), dos::kDefaultFreeMemory / 16);
}

}  // namespace
