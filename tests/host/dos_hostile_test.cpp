// The DOS world against files and settings a program did not make: FIFOs,
// sockets, names hidden from DOS, device names, a broken drive map, and the
// disk-changer state file when a program is ended by a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_fixture.h"
#include "host/dos.h"

namespace {

namespace dos = host::dos;
using dos_test::DosWorld;

std::string g_console;
void capture(std::uint8_t c) {
  g_console += static_cast<char>(c);
}

class DosHostile : public DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    g_console.clear();
    map_c();
    dos::set_console_output_hook(capture);
  }
  void TearDown() override {
    ::alarm(0);
    DosWorld::TearDown();
  }

  // A listening-free Unix socket file at `rel`.
  void make_socket(const std::string& rel) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string p = at(rel);
    ASSERT_LT(p.size(), sizeof a.sun_path);
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
};

// Anything but a regular file or a directory is refused without blocking:
// a FIFO nobody writes to would otherwise hold every open, read and copy.
// (The alarm only turns a hang into a failure.)
TEST_F(DosHostile, FifosAndSocketsAreRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(at("c/PIPE.TXT").c_str(), 0666), 0);
  make_socket("c/SOCK.TXT");
  put("c/PLAIN.TXT", "plain");
  ::alarm(20);
  for (const char* name : {"PIPE.TXT", "pipe.txt", "SOCK.TXT"}) {
    SCOPED_TRACE(name);
    for (dos::Access access : {dos::Access::kRead, dos::Access::kWrite, dos::Access::kReadWrite}) {
      dos::Handle h = -1;
      EXPECT_FALSE(dos::open(name, access, h));
      EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
    }
    dos::Handle h = -1;
    EXPECT_FALSE(dos::create(name, 0, h));
    EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
    dos::TextFile t;
    EXPECT_FALSE(t.open(name, "r"));
    EXPECT_NE(dos::run_command(std::string("TYPE ") + name), 0);
    EXPECT_NE(dos::run_command(std::string("COPY ") + name + " OUT.TXT"), 0);
    EXPECT_FALSE(exists("c/OUT.TXT"));
    EXPECT_NE(dos::run_command(std::string("COPY PLAIN.TXT ") + name), 0);
    EXPECT_NE(dos::run_command(std::string("ECHO x >") + name), 0);
  }
  // Regular files still open as before.
  dos::Handle h = -1;
  ASSERT_TRUE(dos::open("PLAIN.TXT", dos::Access::kRead, h));
  dos::close(h);
}

// Listing agrees with opening: what cannot be opened as a file or entered
// as a directory is not listed either, whatever the attributes asked for.
TEST_F(DosHostile, FifosAndSocketsAreNotListed) {
  ASSERT_EQ(::mkfifo(at("c/PIPE.TXT").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(at("c/long pipe name").c_str(), 0666), 0);
  make_socket("c/SOCK.TXT");
  put("c/PLAIN.TXT", "plain");
  mkdir("c/SUB");
  std::vector<std::string> names;
  dos::FindRecord rec;
  const std::uint8_t all = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  for (bool more = dos::find_first("*.*", all, rec); more; more = dos::find_next(rec))
    names.emplace_back(rec.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PLAIN.TXT", "SUB"}));
}

// CON read by name would wait on the host's input for a line nobody types;
// it is refused. Writing to it reaches the console.
TEST_F(DosHostile, ConsoleByNameIsForWritingOnly) {
  dos::Handle h = -1;
  EXPECT_FALSE(dos::open("CON", dos::Access::kRead, h));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  dos::TextFile t;
  EXPECT_FALSE(t.open("con.txt", "r"));
  ASSERT_TRUE(dos::open("CON", dos::Access::kReadWrite, h));
  char c = 0;
  std::size_t done = 0;
  EXPECT_FALSE(dos::read(h, &c, 1, done));
  std::size_t put_n = 0;
  EXPECT_TRUE(dos::write(h, "hi", 2, put_n));
  EXPECT_EQ(put_n, 2u);
  dos::close(h);
  EXPECT_NE(g_console.find("hi"), std::string::npos);
}

// A host name that DOS does not see (here links leading out of the drive)
// is never replaced or written through by a rename, a copy, a new directory
// or a created file.
TEST_F(DosHostile, NamesHiddenFromDosAreNeverReplaced) {
  put("outside.txt", "outside");
  mkdir("outdir");
  put("c/A.TXT", "a");
  std::filesystem::create_symlink(at("outside.txt"), at("c/B.TXT"));
  std::filesystem::create_symlink(at("outdir"), at("c/GAME"));
  std::uint8_t attr = 0;
  ASSERT_FALSE(dos::get_attributes("B.TXT", attr));  // absent for DOS

  EXPECT_FALSE(dos::rename("A.TXT", "B.TXT"));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_NE(dos::run_command("REN A.TXT B.TXT"), 0);
  EXPECT_NE(dos::run_command("COPY A.TXT B.TXT"), 0);
  dos::Handle h = -1;
  EXPECT_FALSE(dos::create("B.TXT", 0, h));
  EXPECT_FALSE(dos::create_new("B.TXT", 0, h));
  EXPECT_FALSE(dos::make_directory("GAME"));
  EXPECT_NE(dos::run_command("MD GAME"), 0);
  EXPECT_FALSE(dos::rename("A.TXT", "GAME"));

  EXPECT_TRUE(std::filesystem::is_symlink(at("c/B.TXT")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("c/GAME")));
  EXPECT_EQ(get("outside.txt"), "outside");
  EXPECT_EQ(get("c/A.TXT"), "a");
  EXPECT_TRUE(std::filesystem::is_empty(at("outdir")));
  // A free name still takes the rename.
  EXPECT_TRUE(dos::rename("A.TXT", "C.TXT"));
  EXPECT_EQ(get("c/C.TXT"), "a");
}

// AUX, PRN, COM1-COM4 and LPT1-LPT3 are devices with nothing attached, in
// any case, with any extension, in any directory: writes vanish, reads end
// at once, and no host file is ever made for them.
TEST_F(DosHostile, PortNamesAreDevicesNeverFiles) {
  mkdir("c/SUB");
  put("c/SRC.TXT", "data");
  const char* const devices[] = {"AUX",      "prn",  "Com1",       "COM4.TXT",
                                 "lpt1.dat", "LPT3", "SUB\\aux.x", "C:\\SUB\\PRN"};
  for (const char* name : devices) {
    SCOPED_TRACE(name);
    dos::Handle h = -1;
    ASSERT_TRUE(dos::create(name, 0, h));
    std::size_t done = 0;
    EXPECT_TRUE(dos::write(h, "lost", 4, done));
    EXPECT_EQ(done, 4u);
    dos::close(h);
    ASSERT_TRUE(dos::open(name, dos::Access::kRead, h));
    char c = 0;
    EXPECT_TRUE(dos::read(h, &c, 1, done));
    EXPECT_EQ(done, 0u);
    dos::close(h);
    EXPECT_EQ(dos::run_command(std::string("COPY SRC.TXT ") + name), 0);
    EXPECT_EQ(dos::run_command(std::string("ECHO hello >") + name), 0);
    EXPECT_EQ(dos::run_command(std::string("TYPE ") + name), 0);
    EXPECT_FALSE(dos::make_directory(name));
    EXPECT_FALSE(dos::rename("SRC.TXT", name));
  }
  // Reading a port gives an empty copy.
  EXPECT_EQ(dos::run_command("COPY AUX EMPTY.TXT"), 0);
  EXPECT_EQ(get("c/EMPTY.TXT"), "");
  EXPECT_EQ(get("c/SRC.TXT"), "data");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(at("c"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.TXT", "SRC.TXT", "SUB"}));
  // Numbers past the ports are ordinary names.
  for (const char* name : {"COM5", "LPT4.TXT", "COM10", "AUXX"}) {
    dos::Handle h = -1;
    ASSERT_TRUE(dos::create(name, 0, h)) << name;
    dos::close(h);
    EXPECT_TRUE(exists("c/" + std::string(name))) << name;
  }
}

// Files made by COPY, by redirection or by create carry the archive bit, as
// on DOS.
TEST_F(DosHostile, NewFilesCarryTheArchiveBit) {
  put("c/SRC.TXT", "data");
  ASSERT_EQ(dos::run_command("COPY SRC.TXT COPIED.TXT"), 0);
  ASSERT_EQ(dos::run_command("ECHO hi >SAID.TXT"), 0);
  dos::Handle h = -1;
  ASSERT_TRUE(dos::create("MADE.TXT", 0, h));
  dos::close(h);
  ASSERT_TRUE(dos::create("RO.TXT", dos::kAttrReadOnly, h));
  dos::close(h);
  for (const char* name : {"COPIED.TXT", "SAID.TXT", "MADE.TXT", "RO.TXT"}) {
    std::uint8_t attr = 0;
    ASSERT_TRUE(dos::get_attributes(name, attr)) << name;
    EXPECT_TRUE(attr & dos::kAttrArchive) << name;
    dos::FindRecord r;
    ASSERT_TRUE(dos::find_first(name, 0, r)) << name;
    EXPECT_TRUE(r.attr & dos::kAttrArchive) << name;
  }
  // A bit cleared on purpose stays cleared until the file is made again.
  ASSERT_TRUE(dos::set_attributes("MADE.TXT", 0));
  std::uint8_t attr = 0;
  ASSERT_TRUE(dos::get_attributes("MADE.TXT", attr));
  if (attr & dos::kAttrArchive) GTEST_SKIP() << "no extended attributes on this file system";
  ASSERT_TRUE(dos::create("MADE.TXT", 0, h));
  dos::close(h);
  ASSERT_TRUE(dos::get_attributes("MADE.TXT", attr));
  EXPECT_TRUE(attr & dos::kAttrArchive);
}

TEST_F(DosHostile, InvalidDriveLettersAreNoDrive) {
  for (const char* line : {"CD @:", "CD [:", "CD 1:", "CD @:\\", "CD Q:", "[:"}) {
    g_console.clear();
    EXPECT_NE(dos::run_command(line), 0) << line;
    EXPECT_NE(g_console.find("Invalid drive specification"), std::string::npos)
        << line << ": " << g_console;
  }
}

// Short forms follow the sorted host names, whatever order the directory
// hands them out in, and name the same file in a listing and in a path.
TEST_F(DosHostile, ShortFormsFollowSortedHostNames) {
  for (const char* n : {"longfile_c.text", "longfile_a.text", "longfile_b.text"})
    put(std::string("c/") + n, n);
  for (const char* s : {"LONGFI~1.TEX", "LONGFI~2.TEX", "LONGFI~3.TEX"}) {
    dos::FindRecord r;
    ASSERT_TRUE(dos::find_first(s, 0, r)) << s;
  }
  dos::TextFile t;
  char line[32] = {};
  const char* const expect[] = {"longfile_a.text", "longfile_b.text", "longfile_c.text"};
  const char* const shorts[] = {"LONGFI~1.TEX", "LONGFI~2.TEX", "LONGFI~3.TEX"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.open(shorts[i], "r"));
    ASSERT_TRUE(t.gets(line, sizeof line));
    EXPECT_STREQ(line, expect[i]);
    t.close();
  }
  // A name that sorts after them leaves their numbers alone.
  put("c/longfile_d.text", "longfile_d.text");
  ASSERT_TRUE(t.open("LONGFI~2.TEX", "r"));
  ASSERT_TRUE(t.gets(line, sizeof line));
  EXPECT_STREQ(line, "longfile_b.text");
  t.close();
  ASSERT_TRUE(t.open("LONGFI~4.TEX", "r"));
  ASSERT_TRUE(t.gets(line, sizeof line));
  EXPECT_STREQ(line, "longfile_d.text");
}

class DosSettings : public DosWorld {
 protected:
  void TearDown() override {
    ::unsetenv("HOSTDOS_DRIVES");
    DosWorld::TearDown();
  }
};

// A broken drive map ends the program before it starts; running it on the
// working directory instead could write where nobody asked.
TEST_F(DosSettings, MalformedDriveMapEndsTheProgram) {
  const char* const maps[] = {"nonsense",  "C:/tmp",   "1=/tmp",
                              "C=/a;C=/b", "A=/x;;=y", "C=/a|/b;c=/d"};
  for (const char* map : maps) {
    ::setenv("HOSTDOS_DRIVES", map, 1);
    EXPECT_EXIT(dos::configure_from_environment(),
                ::testing::ExitedWithCode(dos::kBadDriveMapExitCode),
                std::string("HOSTDOS_DRIVES.*") + "(.|\n)*LETTER=DIRECTORY")
        << map;
  }
}

// The disk-changer state file a program made goes with it, however it ends.
TEST_F(DosWorld, StateFileIsRemovedWhenTheProgramIsKilled) {
  mkdir("tmp");
  mkdir("d1");
  mkdir("d2");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string map = "A=" + at("d1") + "|" + at("d2");
    const std::string tmpdir = at("tmp");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
      ::setenv("HOSTDOS_DRIVES", map.c_str(), 1);
      ::setenv("TMPDIR", tmpdir.c_str(), 1);
      ::unsetenv("HOSTDOS_DISKSTATE");
      ::execl(DOS_CHILD_HELPER, DOS_CHILD_HELPER, "hold", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    while (said.find('\n') == std::string::npos) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    EXPECT_EQ(said.rfind("READY hostdos-disks-", 0), 0u) << said;
    EXPECT_FALSE(std::filesystem::is_empty(tmpdir));
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
  }
}

}  // namespace
