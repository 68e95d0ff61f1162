// Drives and changer positions that are FAT images: the reader against
// mtools (mformat, mcopy, mdir) and mkfs.fat on images those tools make, the
// DOS calls on an image drive, write protection, and damaged images raising
// the critical error of a damaged floppy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/fat_image.h"
#include "tests/host/dos_fixture.h"

extern char** environ;

namespace {

namespace dos = host::dos;
namespace fat = host::fat;
using dos_test::DosWorld;

// Runs a program (found on PATH) with MTOOLS_SKIP_CHECK set; its exit status,
// standard output in `out`.
int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipe_fd[0], buf, sizeof buf)) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const char* tool) {
  for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
    if (::access((std::string(dir) + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

#define REQUIRE_TOOLS()                                                                          \
  do {                                                                                           \
    if (!have("mformat") || !have("mcopy") || !have("mdir") || !have("mkfs.fat")) {              \
      GTEST_SKIP()                                                                               \
          << "needs mtools and dosfstools (apt-get install mtools dosfstools; kit.sh installs)"; \
    }                                                                                            \
  } while (0)

std::string read_host(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_host(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string upper_ascii(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

// One file of an image as a lister sees it.
struct Listed {
  std::uint32_t size = 0;
  bool dir = false;
  std::string date;  // "YYYY-MM-DD HH:MM"
};

// mdir's view: "PATH" -> size, directory, date and time to the minute.
std::map<std::string, Listed> mdir_listing(const std::string& image) {
  std::string text;
  std::map<std::string, Listed> out;
  if (run({"mdir", "-/", "-a", "-i", image, "::"}, &text) != 0) return out;
  std::istringstream in(text);
  std::string line;
  std::string dir;
  const std::string dir_mark = "Directory for ::/";
  auto trim = [](std::string v) {
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  };
  auto digits = [](const std::string& v, std::size_t from, std::size_t n) {
    if (v.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i) {
      if (v[i] < '0' || v[i] > '9') return false;
    }
    return true;
  };
  while (std::getline(in, line)) {
    if (line.rfind(dir_mark, 0) == 0) {
      dir = line.substr(dir_mark.size());
      continue;
    }
    // "NAME     EXT   <size or <DIR>> YYYY-MM-DD  HH:MM [long name]"
    if (line.size() < 13 || line[8] != ' ' || line[0] == ' ') continue;
    std::istringstream rest(line.substr(12));
    std::string size_text, date, time;
    if (!(rest >> size_text >> date >> time)) continue;
    if (date.size() != 10 || !digits(date, 0, 4) || date[4] != '-' || date[7] != '-') continue;
    std::size_t colon = time.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || !digits(time, colon + 1, 2))
      continue;
    if (size_text != "<DIR>" && !digits(size_text, 0, size_text.size())) continue;
    std::string name = upper_ascii(trim(line.substr(0, 8)));
    std::string ext = upper_ascii(trim(line.substr(9, 3)));
    if (name == "." || name == "..") continue;
    if (!ext.empty()) name += "." + ext;
    std::string path = dir.empty() ? name : upper_ascii(dir) + "\\" + name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    Listed l;
    l.dir = size_text == "<DIR>";
    l.size = l.dir ? 0 : static_cast<std::uint32_t>(std::stoul(size_text));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%s %02d:%s", date.c_str(), std::stoi(time.substr(0, colon)),
                  time.substr(colon + 1, 2).c_str());
    l.date = stamp;
    out[path] = l;
  }
  return out;
}

// A whole file read through the DOS calls, 1000 bytes at a time (not a
// power of two: the reads straddle sectors and clusters); "<unreadable>"
// when it cannot be opened or read.
std::string read_dos(const std::string& path) {
  dos::Handle h = -1;
  if (!dos::open(path, dos::Access::kRead, h)) return "<unreadable>";
  std::string all;
  char buf[1000];
  std::size_t done = 0;
  bool ok = true;
  while ((ok = dos::read(h, buf, sizeof buf, done)) && done > 0) all.append(buf, done);
  dos::close(h);
  return ok ? all : "<unreadable>";
}

std::string stamp_of(std::uint16_t time, std::uint16_t date) {
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 15,
                date & 31, time >> 11, (time >> 5) & 63);
  return s;
}

class ImageDrive : public DosWorld {
 protected:
  // Walks drive A: with find first / find next (every attribute), reading
  // every file through the DOS calls.
  struct Seen {
    Listed listed;
    std::uint8_t attr = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::string content;
  };
  void walk(const std::string& dir, std::map<std::string, Seen>& out) {
    dos::FindRecord rec;
    std::string pattern = "A:\\" + (dir.empty() ? std::string() : dir + "\\") + "*.*";
    const std::uint8_t all = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
    for (bool more = dos::find_first(pattern, all, rec); more; more = dos::find_next(rec)) {
      std::string name = rec.name;
      if (name == "." || name == "..") continue;
      std::string path = dir.empty() ? name : dir + "\\" + name;
      Seen s;
      s.attr = rec.attr;
      s.time = rec.time;
      s.date = rec.date;
      s.listed.size = rec.size;
      s.listed.dir = (rec.attr & dos::kAttrDirectory) != 0;
      s.listed.date = stamp_of(rec.time, rec.date);
      if (s.listed.dir) {
        out[path] = s;
        walk(path, out);
        continue;
      }
      s.content = read_dos("A:\\" + path);
      out[path] = s;
    }
    EXPECT_EQ(dos::last_error(), dos::kNoMoreFiles) << pattern;
  }

  // Fills an image with a tree of files whose times are known: sizes around
  // sector and cluster edges, an empty file, a long name, nested
  // directories, a hidden and a deleted file.
  void fill(const std::string& image, std::map<std::string, long long>& mtimes) {
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"EMPTY.DAT", 0},
        {"ONE.BIN", 1},
        {"SECTOR.BIN", 512},
        {"SECTOR1.BIN", 513},
        {"CLUSTER.BIN", 4095},
        {"BIG.BIN", 70001},
        {"NOEXT", 777},
        {"SUB/INNER.TXT", 1234},
        {"SUB/DEEP/LAST.BIN", 9000},
        {"SUB/DEEP/GONE.BIN", 10},
        {"HIDDEN.SYS", 100},
        {"Long File Name.text", 2048},
    };
    std::string src = at("src");
    unsigned seed = 1;
    long long t = 1000000000;  // 2001-09-09, local time stored by mcopy -m
    for (const auto& [name, size] : files) {
      std::string host = src + "/" + name;
      write_host(host, random_bytes(size, seed++));
      struct timespec ts[2];
      t += 3 * 3600 + 61 * 17 + 1;
      ts[0].tv_sec = ts[1].tv_sec = t;
      ts[0].tv_nsec = ts[1].tv_nsec = 0;
      ::utimensat(AT_FDCWD, host.c_str(), ts, 0);
      mtimes[name] = t;
    }
    ASSERT_EQ(run({"mmd", "-i", image, "::SUB", "::SUB/DEEP"}), 0);
    for (const auto& [name, size] : files) {
      ASSERT_EQ(run({"mcopy", "-m", "-i", image, src + "/" + name, "::" + name}), 0) << name;
    }
    ASSERT_EQ(run({"mattrib", "-i", image, "+h", "+s", "::HIDDEN.SYS"}), 0);
    ASSERT_EQ(run({"mdel", "-i", image, "::SUB/DEEP/GONE.BIN"}), 0);
  }

  // Everything mdir lists on `image` is found by the DOS calls on A: with
  // the same name, size, date and time, and reads as mcopy extracts it.
  void cross_check(const std::string& image) {
    std::map<std::string, Listed> theirs = mdir_listing(image);
    ASSERT_FALSE(theirs.empty()) << "mdir listed nothing on " << image;
    std::string extracted = at("out-" + std::to_string(++extractions_));
    std::filesystem::create_directories(extracted);
    ASSERT_EQ(run({"mcopy", "-s", "-n", "-i", image, "::", extracted}), 0);
    ASSERT_TRUE(dos::configure_drives("A=" + image + ";C=" + at("")));
    std::map<std::string, Seen> ours;
    walk("", ours);
    ASSERT_EQ(ours.size(), theirs.size());
    for (const auto& [path, l] : theirs) {
      auto it = ours.find(path);
      ASSERT_NE(it, ours.end()) << path << " is not listed";
      EXPECT_EQ(it->second.listed.dir, l.dir) << path;
      EXPECT_EQ(it->second.listed.size, l.size) << path;
      EXPECT_EQ(it->second.listed.date, l.date) << path;
      if (l.dir) continue;
      // mcopy names what it extracts by the long name when there is one:
      // find it by content size and bytes among the files of that folder.
      std::string host_dir = extracted;
      std::string rel = path;
      std::size_t slash;
      while ((slash = rel.find('\\')) != std::string::npos) {
        std::string part = rel.substr(0, slash);
        for (const auto& d : std::filesystem::directory_iterator(host_dir)) {
          if (upper_ascii(d.path().filename().string()) == part) host_dir = d.path().string();
        }
        rel = rel.substr(slash + 1);
      }
      bool matched = false;
      for (const auto& f : std::filesystem::directory_iterator(host_dir)) {
        if (f.is_regular_file() && read_host(f.path().string()) == it->second.content)
          matched = true;
      }
      EXPECT_TRUE(matched) << path << " does not read as mcopy extracts it";
      EXPECT_EQ(it->second.content.size(), l.size) << path;
    }
  }

  int extractions_ = 0;
};

// The formats DOS used, each made by the tools of others.
struct Format {
  const char* name;
  std::vector<std::string> make;  // the command, the image path appended
};

TEST_F(ImageDrive, EveryFormatListsAndReadsAsMtoolsDoes) {
  REQUIRE_TOOLS();
  const std::vector<Format> formats = {
      {"160K", {"mformat", "-C", "-f", "160", "-v", "DISK160", "-i"}},
      {"180K", {"mformat", "-C", "-f", "180", "-i"}},
      {"320K", {"mformat", "-C", "-f", "320", "-i"}},
      {"360K", {"mformat", "-C", "-f", "360", "-v", "DISK360", "-i"}},
      {"720K", {"mformat", "-C", "-f", "720", "-i"}},
      {"1.2M", {"mformat", "-C", "-f", "1200", "-i"}},
      {"1.44M", {"mformat", "-C", "-f", "1440", "-v", "INSTALL1", "-i"}},
      {"2.88M", {"mformat", "-C", "-f", "2880", "-i"}},
      {"DMF 1.68M",
       {"mformat", "-C", "-t", "80", "-h", "2", "-s", "21", "-c", "4", "-r", "1", "-i"}},
      {"mkfs.fat FAT12 1.44M", {"mkfs.fat", "-C", "-F", "12", "-n", "MKFS12", "IMAGE", "1440"}},
      {"mkfs.fat FAT16 16M", {"mkfs.fat", "-C", "-F", "16", "-s", "4", "IMAGE", "16384"}},
      {"mkfs.fat FAT16 32M", {"mkfs.fat", "-C", "-F", "16", "IMAGE", "32000"}},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    std::string image = at(std::string("img-") + std::to_string(extractions_) + ".img");
    std::vector<std::string> cmd = f.make;
    bool placed = false;
    for (std::string& a : cmd) {
      if (a == "IMAGE") {
        a = image;
        placed = true;
      }
    }
    if (!placed) cmd.push_back(image);
    if (f.make[0] == "mformat") cmd.push_back("::");
    ASSERT_EQ(run(cmd), 0);
    std::map<std::string, long long> mtimes;
    fill(image, mtimes);
    cross_check(image);
    // The seconds too, which mdir does not show: the stamps mcopy -m took
    // from the host files.
    std::uint8_t attr = 0;
    ASSERT_TRUE(dos::get_attributes("A:\\HIDDEN.SYS", attr));
    EXPECT_EQ(attr & (dos::kAttrHidden | dos::kAttrSystem), dos::kAttrHidden | dos::kAttrSystem);
    for (const char* name : {"ONE.BIN", "SUB\\DEEP\\LAST.BIN"}) {
      std::string key = name;
      for (char& c : key) c = c == '\\' ? '/' : c;
      std::uint16_t want_time = 0;
      std::uint16_t want_date = 0;
      // DOS time of the host stamp, as mcopy writes it (local time).
      std::time_t t = static_cast<std::time_t>(mtimes[key]);
      std::tm tm{};
      ::localtime_r(&t, &tm);
      want_time =
          static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
      want_date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) |
                                             tm.tm_mday);
      dos::Handle h = -1;
      ASSERT_TRUE(dos::open(std::string("A:\\") + name, dos::Access::kRead, h));
      std::uint16_t time = 0;
      std::uint16_t date = 0;
      ASSERT_TRUE(dos::file_time(h, time, date));
      EXPECT_EQ(time, want_time) << name;
      EXPECT_EQ(date, want_date) << name;
      dos::close(h);
    }
  }
}

// A ready-made 1.44M image with the tree above, for the tests below.
class FilledImage : public ImageDrive {
 protected:
  void SetUp() override {
    ImageDrive::SetUp();
    if (!have("mformat") || !have("mcopy") || !have("mdir") || !have("mkfs.fat")) {
      GTEST_SKIP()
          << "needs mtools and dosfstools (apt-get install mtools dosfstools; kit.sh installs)";
    }
    image_ = at("disk1.img");
    ASSERT_EQ(run({"mformat", "-C", "-f", "1440", "-v", "GAME DISK1", "-i", image_, "::"}), 0);
    fill(image_, mtimes_);
    ASSERT_TRUE(dos::configure_drives("A=" + image_ + ";C=" + at("")));
    original_ = read_host(image_);
  }
  std::string image_;
  std::string original_;
  std::map<std::string, long long> mtimes_;
};

TEST_F(FilledImage, ReadsAtAnyOffsetAndSizeMatchTheFile) {
  std::string want = read_host(at("src/BIG.BIN"));
  dos::Handle h = -1;
  ASSERT_TRUE(dos::open("a:\\big.bin", dos::Access::kRead, h));
  std::uint32_t size = 0;
  ASSERT_TRUE(dos::file_size(h, size));
  EXPECT_EQ(size, want.size());
  struct Case {
    std::int32_t offset;
    dos::SeekOrigin origin;
    std::size_t count;
  };
  const Case cases[] = {
      {0, dos::SeekOrigin::kStart, 1},       {511, dos::SeekOrigin::kStart, 2},
      {4095, dos::SeekOrigin::kStart, 4098}, {12345, dos::SeekOrigin::kStart, 30000},
      {-10, dos::SeekOrigin::kEnd, 100},     {-70001, dos::SeekOrigin::kEnd, 70001},
      {5, dos::SeekOrigin::kEnd, 10},        {-3, dos::SeekOrigin::kCurrent, 7},
  };
  std::uint32_t pos = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(dos::seek(h, c.offset, c.origin, pos));
    std::string got(c.count, '\0');
    std::size_t done = 0;
    ASSERT_TRUE(dos::read(h, got.data(), c.count, done));
    got.resize(done);
    std::string expect = pos < want.size() ? want.substr(pos, c.count) : std::string();
    EXPECT_EQ(got, expect) << "at " << pos << " count " << c.count;
  }
  EXPECT_FALSE(dos::seek(h, -1, dos::SeekOrigin::kStart, pos));
  EXPECT_EQ(dos::last_error(), dos::kSeekError);
  dos::close(h);
}

TEST_F(FilledImage, FindFollowsTheAttributeRulesAndKeepsTheLabel) {
  struct Case {
    const char* pattern;
    std::uint8_t attr;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"A:\\*.*",
       0,
       {"EMPTY.DAT", "ONE.BIN", "SECTOR.BIN", "SECTOR1.BIN", "CLUSTER.BIN", "BIG.BIN", "NOEXT",
        "LONGFI~1.TEX"}},
      {"A:\\*", 0, {"NOEXT"}},
      {"A:\\*.*",
       dos::kAttrDirectory,
       {"EMPTY.DAT", "ONE.BIN", "SECTOR.BIN", "SECTOR1.BIN", "CLUSTER.BIN", "BIG.BIN", "NOEXT",
        "SUB", "LONGFI~1.TEX"}},
      {"A:\\H*.*", dos::kAttrHidden, {}},
      {"A:\\H*.*", dos::kAttrHidden | dos::kAttrSystem, {"HIDDEN.SYS"}},
      {"A:\\SECTOR?.BIN", 0, {"SECTOR.BIN", "SECTOR1.BIN"}},  // ? matches the blank too
      {"A:\\SUB\\*.*", dos::kAttrDirectory, {".", "..", "INNER.TXT", "DEEP"}},
      {"A:\\SUB\\DEEP\\*.*", 0, {"LAST.BIN"}},
      {"A:\\*.*", dos::kAttrVolume, {"GAME DIS.K1"}},
      {"A:\\SUB\\*.*", dos::kAttrVolume, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " attr " + std::to_string(c.attr));
    std::vector<std::string> got;
    dos::FindRecord rec;
    for (bool more = dos::find_first(c.pattern, c.attr, rec); more; more = dos::find_next(rec))
      got.push_back(rec.name);
    EXPECT_EQ(dos::last_error(), dos::kNoMoreFiles);
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  dos::FindRecord rec;
  EXPECT_FALSE(dos::find_first("A:\\NOPE\\*.*", 0, rec));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
}

TEST_F(FilledImage, DirectoriesAndPathsWorkAsOnAFolder) {
  ASSERT_TRUE(dos::set_current_drive(0));
  ASSERT_TRUE(dos::change_directory("\\sub\\deep"));
  std::string cwd;
  ASSERT_TRUE(dos::current_directory(0, cwd));
  EXPECT_EQ(cwd, "SUB\\DEEP");
  EXPECT_EQ(read_dos("..\\INNER.TXT"), read_host(at("src/SUB/INNER.TXT")));
  dos::Handle h = -1;
  EXPECT_FALSE(dos::change_directory("A:\\ONE.BIN"));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
  EXPECT_FALSE(dos::open("A:\\SUB", dos::Access::kRead, h));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::open("A:\\SUB\\DEEP\\GONE.BIN", dos::Access::kRead, h));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
  dos::DiskFree free{};
  ASSERT_TRUE(dos::disk_free(0, free));
  EXPECT_EQ(free.bytes_per_sector, 512);
  EXPECT_EQ(free.total_clusters, 2847);
  // mdir's "bytes free" is the same count of clusters.
  std::string listing;
  ASSERT_EQ(run({"mdir", "-i", image_, "::"}, &listing), 0);
  std::size_t mark = listing.find(" bytes free");
  ASSERT_NE(mark, std::string::npos);
  std::size_t line_start = listing.rfind('\n', mark);
  std::string digits;
  for (char c : listing.substr(line_start + 1, mark - line_start - 1)) {
    if (c != ' ') digits += c;
  }
  EXPECT_EQ(static_cast<unsigned long>(free.available_clusters) * free.sectors_per_cluster * 512,
            std::stoul(digits));
}

// Every write is refused as on a write-protected floppy, through the hook.
int protect_calls = 0;
dos::CriticalError protect_seen;
dos::CriticalAnswer fail_protect(const dos::CriticalError& e) {
  ++protect_calls;
  protect_seen = e;
  return dos::CriticalAnswer::kFail;
}

TEST_F(FilledImage, WritesAreRefusedAsWriteProtected) {
  dos::set_critical_error_hook(fail_protect);
  struct Case {
    const char* what;
    bool (*call)();
  };
  const Case cases[] = {
      {"create",
       [] {
         dos::Handle h;
         return dos::create("A:\\NEW.TXT", 0, h);
       }},
      {"create over",
       [] {
         dos::Handle h;
         return dos::create("A:\\ONE.BIN", 0, h);
       }},
      {"open for writing",
       [] {
         dos::Handle h;
         return dos::open("A:\\ONE.BIN", dos::Access::kWrite, h);
       }},
      {"open read/write",
       [] {
         dos::Handle h;
         return dos::open("A:\\ONE.BIN", dos::Access::kReadWrite, h);
       }},
      {"delete", [] { return dos::delete_file("A:\\ONE.BIN"); }},
      {"rename", [] { return dos::rename("A:\\ONE.BIN", "A:\\TWO.BIN"); }},
      {"make directory", [] { return dos::make_directory("A:\\NEWDIR"); }},
      {"remove directory", [] { return dos::remove_directory("A:\\SUB\\DEEP"); }},
      {"set attributes", [] { return dos::set_attributes("A:\\ONE.BIN", dos::kAttrReadOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    protect_calls = 0;
    EXPECT_FALSE(c.call());
    EXPECT_EQ(dos::last_error(), dos::kWriteProtect);
    EXPECT_EQ(protect_calls, 1);
    EXPECT_EQ(protect_seen.code, dos::kCriticalWriteProtect);
    EXPECT_EQ(protect_seen.drive, 0);
    EXPECT_TRUE(protect_seen.flags & dos::kCriticalWrite);
  }
  EXPECT_EQ(read_host(image_), original_) << "the image was changed";
  // Reading is untouched by all that.
  dos::Handle h = -1;
  EXPECT_TRUE(dos::open("A:\\ONE.BIN", dos::Access::kRead, h));
  dos::close(h);
}

TEST_F(FilledImage, AChangerMixesImagesFoldersAndAnEmptyPosition) {
  std::string second = at("disk2.img");
  ASSERT_EQ(run({"mformat", "-C", "-f", "720", "-i", second, "::"}), 0);
  write_host(at("two.txt"), "second disk");
  ASSERT_EQ(run({"mcopy", "-i", second, at("two.txt"), "::DISK2.TXT"}), 0);
  write_host(at("folder/THREE.TXT"), "third disk");
  ASSERT_TRUE(
      dos::configure_drives("A=" + image_ + "|" + second + "|" + at("folder") + ";C=" + at("")));
  struct Step {
    const char* name;
    bool found;
  };
  const std::vector<std::vector<Step>> positions = {
      {{"A:\\ONE.BIN", true}, {"A:\\DISK2.TXT", false}},
      {{"A:\\ONE.BIN", false}, {"A:\\DISK2.TXT", true}},
      {{"A:\\DISK2.TXT", false}, {"A:\\THREE.TXT", true}},
  };
  for (std::size_t p = 0; p < positions.size(); ++p) {
    SCOPED_TRACE("position " + std::to_string(p));
    EXPECT_TRUE(dos::drive_ready(0));
    for (const Step& s : positions[p]) {
      std::uint8_t attr = 0;
      EXPECT_EQ(dos::get_attributes(s.name, attr), s.found) << s.name;
    }
    ASSERT_TRUE(dos::insert_next_disk(0));
  }
  EXPECT_FALSE(dos::drive_ready(0));
  std::uint8_t attr = 0;
  EXPECT_FALSE(dos::get_attributes("A:\\ONE.BIN", attr));
  EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);
}

// Damage done to a good image, and what DOS said about it.
struct Damage {
  const char* what;
  void (*apply)(std::string& image, const fat::Geometry& g, const fat::Entry& big);
  const char* read;        // the file read ("" for a listing of the root)
  std::size_t good_bytes;  // bytes that still read before the damage
  int error;
  int critical;
};

void set_fat12(std::string& image, const fat::Geometry& g, std::uint32_t cluster,
               std::uint32_t value) {
  for (std::uint32_t copy = 0; copy < g.fat_count; ++copy) {
    std::size_t base = (g.reserved_sectors + copy * g.sectors_per_fat) * g.bytes_per_sector;
    std::size_t at = base + cluster * 3 / 2;
    auto* p = reinterpret_cast<unsigned char*>(&image[at]);
    if (cluster & 1) {
      p[0] = static_cast<unsigned char>((p[0] & 0x0F) | ((value << 4) & 0xF0));
      p[1] = static_cast<unsigned char>(value >> 4);
    } else {
      p[0] = static_cast<unsigned char>(value);
      p[1] = static_cast<unsigned char>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    }
  }
}

std::uint32_t nth_cluster(const std::string& image, const fat::Geometry& g, std::uint32_t first,
                          int n) {
  std::uint32_t c = first;
  for (int i = 0; i < n; ++i) {
    std::size_t at = g.reserved_sectors * g.bytes_per_sector + c * 3 / 2;
    std::uint32_t v =
        static_cast<unsigned char>(image[at]) | (static_cast<unsigned char>(image[at + 1]) << 8);
    c = (c & 1) ? v >> 4 : v & 0xFFF;
  }
  return c;
}

int damage_calls = 0;
dos::CriticalError damage_seen;
dos::CriticalAnswer damage_answer = dos::CriticalAnswer::kFail;
dos::CriticalAnswer answer_damage(const dos::CriticalError& e) {
  ++damage_calls;
  damage_seen = e;
  // Retry a few times, then give up: the disk stays damaged.
  if (damage_answer == dos::CriticalAnswer::kRetry && damage_calls >= 3)
    return dos::CriticalAnswer::kFail;
  return damage_answer;
}

TEST_F(FilledImage, DamageRaisesTheCriticalErrorOfADamagedDisk) {
  std::unique_ptr<fat::Image> img;
  ASSERT_EQ(fat::Image::open(
                std::make_shared<fat::MemorySource>(original_.data(), original_.size()), img),
            fat::Fault::kNone);
  fat::Entry big;
  bool found = false;
  ASSERT_EQ(img->find(0, "BIG.BIN", big, found), fat::Fault::kNone);
  ASSERT_TRUE(found);
  const fat::Geometry geo = img->geometry();
  const std::uint32_t cb = geo.cluster_bytes();
  const Damage cases[] = {
      {"chain loops back to its start",
       [](std::string& im, const fat::Geometry& g, const fat::Entry& b) {
         set_fat12(im, g, nth_cluster(im, g, b.cluster, 5), b.cluster);
       },
       "BIG.BIN", 6 * cb, dos::kDataError, dos::kCriticalDataError},
      {"chain points past the FAT",
       [](std::string& im, const fat::Geometry& g, const fat::Entry& b) {
         set_fat12(im, g, nth_cluster(im, g, b.cluster, 2), 0xFF0);
       },
       "BIG.BIN", 3 * cb, dos::kSectorNotFound, dos::kCriticalSectorNotFound},
      {"chain ends before the size",
       [](std::string& im, const fat::Geometry& g, const fat::Entry& b) {
         set_fat12(im, g, nth_cluster(im, g, b.cluster, 3), 0xFFF);
       },
       "BIG.BIN", 4 * cb, dos::kDataError, dos::kCriticalDataError},
      {"free cluster inside the chain",
       [](std::string& im, const fat::Geometry& g, const fat::Entry& b) {
         set_fat12(im, g, nth_cluster(im, g, b.cluster, 1), 0);
       },
       "BIG.BIN", 2 * cb, dos::kDataError, dos::kCriticalDataError},
      {"image cut in the middle of the file",
       [](std::string& im, const fat::Geometry& g, const fat::Entry& b) {
         im.resize((g.data_sector + (b.cluster - 2 + 7) * g.sectors_per_cluster) *
                   g.bytes_per_sector);
       },
       "BIG.BIN", 7 * cb, dos::kSectorNotFound, dos::kCriticalSectorNotFound},
      {"garbage boot sector",
       [](std::string& im, const fat::Geometry&, const fat::Entry&) {
         std::string junk = random_bytes(512, 99);
         junk[0] = static_cast<char>(0xEB);
         im.replace(0, 512, junk);
       },
       "", 0, dos::kGeneralFailure, dos::kCriticalGeneral},
      {"image shorter than its boot sector",
       [](std::string& im, const fat::Geometry&, const fat::Entry&) { im.resize(300); }, "", 0,
       dos::kSectorNotFound, dos::kCriticalSectorNotFound},
  };
  const dos::CriticalAnswer answers[] = {dos::CriticalAnswer::kFail, dos::CriticalAnswer::kIgnore,
                                         dos::CriticalAnswer::kRetry};
  std::string want = read_host(at("src/BIG.BIN"));
  int n = 0;
  for (const Damage& d : cases) {
    for (dos::CriticalAnswer answer : answers) {
      SCOPED_TRACE(std::string(d.what) + ", answer " + std::to_string(static_cast<int>(answer)));
      std::string damaged = original_;
      d.apply(damaged, geo, big);
      std::string path = at("damaged-" + std::to_string(n++) + ".img");
      write_host(path, damaged);
      ASSERT_TRUE(dos::configure_drives("A=" + path + ";C=" + at("")));
      dos::set_critical_error_hook(answer_damage);
      damage_answer = answer;
      damage_calls = 0;
      bool ok = true;
      if (*d.read) {
        dos::Handle h = -1;
        ASSERT_TRUE(dos::open(std::string("A:\\") + d.read, dos::Access::kRead, h));
        std::string got(d.good_bytes, '\0');
        std::size_t done = 0;
        // What lies before the damage reads fine; the read that meets it fails.
        ASSERT_TRUE(dos::read(h, got.data(), got.size(), done));
        EXPECT_EQ(got, want.substr(0, d.good_bytes));
        EXPECT_EQ(damage_calls, 0);
        char more[100];
        ok = dos::read(h, more, sizeof more, done);
        dos::close(h);
      } else {
        dos::FindRecord rec;
        ok = dos::find_first("A:\\*.*", 0, rec);
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(dos::last_error(), d.error);
      EXPECT_EQ(damage_calls, answer == dos::CriticalAnswer::kRetry ? 3 : 1);
      EXPECT_EQ(damage_seen.code, d.critical);
      EXPECT_EQ(damage_seen.drive, 0);
      EXPECT_EQ(damage_seen.flags & dos::kCriticalWrite, 0);
    }
  }
}

// Abort ends the program through the abort handler, as on a folder drive.
TEST_F(FilledImage, AbortOnADamagedImageEndsTheProgram) {
  std::string damaged = original_;
  damaged.replace(0, 512, std::string(512, '\xEB'));
  write_host(image_, damaged);
  EXPECT_EXIT(
      {
        dos::set_critical_error_hook(
            [](const dos::CriticalError&) { return dos::CriticalAnswer::kAbort; });
        dos::FindRecord rec;
        dos::find_first("A:\\*.*", 0, rec);
        std::exit(0);
      },
      ::testing::ExitedWithCode(dos::kCriticalAbortExitCode), "");
}

// The reader by itself: boot sectors no volume can have, and images whose
// boot sector holds no parameter block at all.
TEST_F(FilledImage, BootSectorValuesAreChecked) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
  };
  const Case impossible[] = {
      {"no bytes per sector", 11, {0, 0}},
      {"300 bytes per sector", 11, {0x2C, 0x01}},
      {"no sectors per cluster", 13, {0}},
      {"3 sectors per cluster", 13, {3}},
      {"no reserved sector", 14, {0, 0}},
      {"no FAT", 16, {0}},
      {"nine FATs", 16, {9}},
      {"no root entries", 17, {0, 0}},
      {"no sectors", 19, {0, 0}},
      {"media byte 12h", 21, {0x12}},
      {"empty FAT", 22, {0, 0}},
      {"FATs filling the disk", 22, {0x00, 0x08}},
      {"FAT32 cluster count", 19, {0, 0}},
  };
  for (const Case& c : impossible) {
    SCOPED_TRACE(c.what);
    std::string im = original_;
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      im[c.offset + i] = static_cast<char>(c.bytes[i]);
    if (std::string(c.what) == "FAT32 cluster count") {
      // 4M sectors of 512 bytes: more clusters than FAT16 can count.
      const unsigned char big[4] = {0x00, 0x00, 0x40, 0x00};
      for (int i = 0; i < 4; ++i) im[32 + i] = static_cast<char>(big[i]);
      im[13] = 1;
    }
    fat::Geometry g;
    EXPECT_FALSE(fat::parse_boot_sector(reinterpret_cast<const std::uint8_t*>(im.data()), g));
    std::unique_ptr<fat::Image> img;
    EXPECT_EQ(fat::Image::open(std::make_shared<fat::MemorySource>(im.data(), im.size()), img),
              fat::Fault::kGeneralFailure);
    EXPECT_EQ(img, nullptr);
  }
}

TEST_F(ImageDrive, ImagesWithoutAParameterBlockGoBySizeAndMediaByte) {
  REQUIRE_TOOLS();
  struct Case {
    const char* size;
    std::uint8_t media;
    std::uint32_t sectors;
  };
  const Case cases[] = {{"160", 0xFE, 320},   {"180", 0xFC, 360},  {"320", 0xFF, 640},
                        {"360", 0xFD, 720},   {"720", 0xF9, 1440}, {"1200", 0xF9, 2400},
                        {"1440", 0xF0, 2880}, {"2880", 0xF0, 5760}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string image = at(std::string("nobpb-") + c.size + ".img");
    ASSERT_EQ(run({"mformat", "-C", "-f", c.size, "-i", image, "::"}), 0);
    write_host(at("payload.bin"), random_bytes(5000, 7));
    ASSERT_EQ(run({"mcopy", "-i", image, at("payload.bin"), "::PAYLOAD.BIN"}), 0);
    std::string im = read_host(image);
    ASSERT_EQ(im.size(), c.sectors * 512u);
    ASSERT_EQ(static_cast<std::uint8_t>(im[512]), c.media);
    // A boot sector of the first DOS: no jump, no parameters.
    im.replace(0, 512, std::string(512, '\0'));
    write_host(image, im);
    ASSERT_TRUE(dos::configure_drives("A=" + image + ";C=" + at("")));
    EXPECT_EQ(read_dos("A:\\PAYLOAD.BIN"), read_host(at("payload.bin")));
    // The same image one sector longer is no standard floppy.
    im += std::string(512, '\0');
    std::unique_ptr<fat::Image> img;
    EXPECT_EQ(fat::Image::open(std::make_shared<fat::MemorySource>(im.data(), im.size()), img),
              fat::Fault::kGeneralFailure);
  }
}

// Names DOS never writes (control bytes, `\` and the other reserved
// characters) mark a damaged entry: it is neither listed nor found, and the
// rest of the directory reads.
TEST_F(ImageDrive, NamesDosNeverWritesAreSkipped) {
  REQUIRE_TOOLS();
  const std::string image = at("names.img");
  ASSERT_EQ(run({"mformat", "-C", "-f", "360", "-i", image, "::"}), 0);
  for (const char* name : {"ONE.TXT", "TWO.TXT", "GOOD.TXT"}) {
    write_host(at(name), name);
    ASSERT_EQ(run({"mcopy", "-i", image, at(name), std::string("::") + name}), 0);
  }
  std::string im = read_host(image);
  const auto rename_entry = [&](const std::string& from, const std::string& to) {
    const std::size_t at_entry = im.find(from);
    ASSERT_NE(at_entry, std::string::npos) << from;
    im.replace(at_entry, 11, to);
  };
  rename_entry("ONE     TXT", "\x1b[2J    TXT");
  rename_entry("TWO     TXT", "A\\B     TXT");
  write_host(image, im);
  ASSERT_TRUE(dos::configure_drives("A=" + image + ";C=" + at("")));
  std::map<std::string, Seen> seen;
  walk("", seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.begin()->first, "GOOD.TXT");
  EXPECT_EQ(seen.begin()->second.content, "GOOD.TXT");
  dos::Handle h = -1;
  EXPECT_FALSE(dos::open("A:\\\x1b[2J.TXT", dos::Access::kRead, h));
}

}  // namespace
