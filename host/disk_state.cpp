#include "host/disk_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace host::disk_state {
namespace {

constexpr std::string_view kMagic = "HOSTDOS-DISKS";
constexpr std::string_view kNamePrefix = "hostdos-disks-";
constexpr std::size_t kMostBytes = 4096;  // 26 drives' lines fit many times over

struct Owner {
  long pid = 0;
  unsigned long long start = 0;  // 0: not known
};

// The start time of process `pid` in clock ticks since boot (field 22 of
// /proc/PID/stat), 0 when it cannot be read.
unsigned long long start_time(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string_view text(buf, static_cast<std::size_t>(n));
  // The command name is in parentheses and may hold blanks: count fields
  // from the last ')', which ends field 2.
  std::size_t at = text.rfind(')');
  if (at == std::string_view::npos) return 0;
  int field = 2;
  while (field < 22 && at < text.size()) {
    at = text.find(' ', at + 1);
    if (at == std::string_view::npos) return 0;
    ++field;
  }
  unsigned long long value = 0;
  for (std::size_t i = at + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
  }
  return value;
}

bool owner_alive(const Owner& owner) {
  if (owner.pid <= 0) return false;
  if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
  if (owner.start == 0) return true;
  const unsigned long long now = start_time(owner.pid);
  return now == 0 || now == owner.start;  // another start time: the number was reused
}

std::string owner_line(const Owner& owner) {
  return std::string(kMagic) + " " + std::to_string(owner.pid) + " " + std::to_string(owner.start) +
         "\n";
}

std::string text_of(const Owner& owner, const std::vector<Position>& positions) {
  std::string text = owner_line(owner);
  for (const Position& p : positions) {
    if (p.drive < 0 || p.drive >= 26) continue;
    text += static_cast<char>('A' + p.drive);
    text += ' ';
    text += std::to_string(p.position);
    text += '\n';
  }
  return text;
}

bool number(std::string_view& text, unsigned long long& value) {
  std::size_t i = 0;
  value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 19) {
    value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
    ++i;
  }
  if (i == 0) return false;
  text.remove_prefix(i);
  return true;
}

// Takes the state file's text apart; false when it does not begin with the
// owner line.
bool parse(std::string_view text, Owner& owner, std::vector<Position>& positions) {
  positions.clear();
  if (text.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ") return false;
  text.remove_prefix(kMagic.size() + 1);
  unsigned long long pid = 0;
  if (!number(text, pid) || pid > 0x7FFFFFFF || text.empty() || text[0] != ' ') return false;
  text.remove_prefix(1);
  if (!number(text, owner.start) || text.empty() || text[0] != '\n') return false;
  text.remove_prefix(1);
  owner.pid = static_cast<long>(pid);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() < 3 || line[1] != ' ') continue;
    const char l = line[0];
    const int drive = (l >= 'A' && l <= 'Z') ? l - 'A' : (l >= 'a' && l <= 'z') ? l - 'a' : -1;
    line.remove_prefix(2);
    unsigned long long pos = 0;
    if (drive < 0 || !number(line, pos) || !line.empty() || pos > 1000) continue;
    positions.push_back({drive, static_cast<int>(pos)});
  }
  return true;
}

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Reads the state file `path` whole: never opens what is not a regular file
// of this user, and never blocks. False with a reason.
bool load(const std::string& path, Owner& owner, std::vector<Position>& positions,
          std::string& reason) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0) {
    reason = errno == ENOENT ? "no such file" : "cannot be read";
    return false;
  }
  if (!S_ISREG(before.st_mode)) {
    reason = std::string(kind_of(before.st_mode)) + ", not a file";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    reason = "cannot be read";
    return false;
  }
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == before.st_dev &&
            st.st_ino == before.st_ino;
  if (ok && st.st_uid != ::geteuid()) {
    ::close(fd);
    reason = "another user's file";
    return false;
  }
  if (ok) {
    char buf[kMostBytes];
    ssize_t n = 0;
    while (text.size() < kMostBytes && (n = ::read(fd, buf, kMostBytes - text.size())) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) {
    reason = "cannot be read";
    return false;
  }
  if (!parse(text, owner, positions)) {
    reason = "not a disk-state file this kit made";
    return false;
  }
  return true;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes a file from `templ` (ending in XXXXXX) exclusively, mode 0600, and
// writes `text` into it. Its name, or "".
std::string make_file(std::string templ, const std::string& text) {
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return {};
  const bool ok = write_all(fd, text);
  ::close(fd);
  if (!ok) {
    ::unlink(name.data());
    return {};
  }
  return name.data();
}

}  // namespace

std::string folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string create(const std::string& dir, const std::vector<Position>& positions,
                   std::string& reason) {
  Owner self;
  self.pid = ::getpid();
  self.start = start_time(self.pid);
  std::string path =
      make_file(dir + "/" + std::string(kNamePrefix) + "XXXXXX", text_of(self, positions));
  if (path.empty()) reason = "cannot make a disk-state file in " + dir;
  return path;
}

bool check(const std::string& path, std::string& reason) {
  Owner owner;
  std::vector<Position> positions;
  return load(path, owner, positions, reason);
}

bool read(const std::string& path, std::vector<Position>& positions) {
  Owner owner;
  std::string reason;
  return load(path, owner, positions, reason);
}

bool write(const std::string& path, const std::vector<Position>& positions) {
  Owner owner;
  std::vector<Position> old;
  std::string reason;
  if (!load(path, owner, old, reason)) return false;
  const std::string fresh = make_file(path + ".XXXXXX", text_of(owner, positions));
  if (fresh.empty()) return false;
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

int remove_stale(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, kNamePrefix.size()) != kNamePrefix) continue;
    const std::string path = dir + "/" + std::string(name);
    Owner owner;
    std::vector<Position> positions;
    std::string reason;
    if (load(path, owner, positions, reason) && !owner_alive(owner)) stale.push_back(path);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& path : stale) {
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace host::disk_state
