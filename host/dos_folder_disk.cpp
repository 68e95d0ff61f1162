// The folder disk: a host directory as a DOS disk. Names are matched through
// the disk's name cache (host/dos_name_cache.h); a symbolic link that leads
// out of the root is absent; only regular files and directories are files.
// Every host call that can meet an I/O error or a read-only file system runs
// through with_retries, so it raises the critical error as a disk did.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dos_disk.h"
#include "host/dos_name_cache.h"

namespace host::dos::detail {

namespace {

constexpr const char* kAttrXattr = "user.hostdos.attr";
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return {};
}

std::string join_dir(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string base_name(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// The attribute byte of a host file (stat + stored hidden/system/archive bits).
std::uint8_t attributes_of(const std::string& host, bool& ok) {
  struct stat st {};
  ok = ::stat(host.c_str(), &st) == 0;
  if (!ok) return 0;
  const bool dir = S_ISDIR(st.st_mode);
  std::uint8_t a = dir ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  unsigned char stored = 0;
  if (::getxattr(host.c_str(), kAttrXattr, &stored, 1) == 1) {
    a = static_cast<std::uint8_t>((a & ~kStoredBits) | (stored & kStoredBits));
  }
  return a;
}

bool store_attributes(const std::string& host, std::uint8_t attributes, bool is_dir) {
  const std::uint8_t extra = attributes & kStoredBits;
  const std::uint8_t normal = is_dir ? 0 : kAttrArchive;
  if (extra == normal) {
    ::removexattr(host.c_str(), kAttrXattr);
    return true;
  }
  const unsigned char v = extra;
  return ::setxattr(host.c_str(), kAttrXattr, &v, 1, 0) == 0;
}

// Opens the existing host file `r` names with `flags` (O_RDONLY ...) without
// ever blocking: anything but a regular file (a FIFO, a socket, a device
// node) fails with EACCES, judged on the opened descriptor. A name that was
// no link when resolved is opened without following links. -1 and errno.
int open_regular(const Resolved& r, int flags) {
  const int fd = ::open(r.host.c_str(),
                        flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (r.is_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENXIO || errno == ELOOP)
      errno = EACCES;  // a FIFO without reader; a name swapped for a link
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A host file open for a handle. Owns the descriptor.
class HostFile final : public OpenFile {
 public:
  HostFile(int fd, Access access, int drive) : OpenFile(access, drive), fd_(fd) {}
  ~HostFile() override { ::close(fd_); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool read(void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    auto* p = static_cast<unsigned char*>(buffer);
    while (done < count) {
      ssize_t n = 0;
      if (!with_retries(drive(), false,
                        [&] { return (n = ::read(fd_, p + done, count - done)) >= 0; }))
        return fail(dos_error_after_retries(errno, false, kAccessDenied));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool write(const void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    if (count == 0) {
      const bool cut = with_retries(drive(), true, [&] {
        const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
        return pos >= 0 && ::ftruncate(fd_, pos) == 0;
      });
      return cut || fail(dos_error_after_retries(errno, true, kAccessDenied));
    }
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (done < count) {
      ssize_t n = 0;
      if (!with_retries(drive(), true,
                        [&] { return (n = ::write(fd_, p + done, count - done)) >= 0; })) {
        if (errno == ENOSPC) break;  // disk full: the short count tells
        return fail(dos_error_after_retries(errno, true, kAccessDenied));
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool seek(std::int32_t offset, SeekOrigin origin, std::uint32_t& position) override {
    long long base = 0;
    if (origin == SeekOrigin::kCurrent) {
      base = ::lseek(fd_, 0, SEEK_CUR);
    } else if (origin == SeekOrigin::kEnd) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return fail(kInvalidHandle);
      base = st.st_size;
    }
    std::uint32_t target = 0;
    if (!seek_target(base, offset, target)) return false;
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return fail(kSeekError);
    position = target;
    return true;
  }

  bool size(std::uint32_t& size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(kInvalidHandle);
    size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    return true;
  }

  bool time(std::uint16_t& time, std::uint16_t& date) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(kInvalidHandle);
    dos_time_of(st.st_mtime, time, date);
    return true;
  }

  bool set_time(std::uint16_t time, std::uint16_t date) override {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(host_time_of(time, date));
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    if (!with_retries(drive(), true, [&] { return ::futimens(fd_, ts) == 0; }))
      return fail(dos_error_after_retries(errno, true, kAccessDenied));
    return true;
  }

  int host_descriptor() const override { return fd_; }

 private:
  int fd_;
};

// A host directory as find first read it: its names as kept, "." and ".."
// first below the root. What each entry is, is looked at when find_next
// comes to it.
class FolderListing final : public DirectoryListing {
 public:
  FolderListing(std::string dir, Listing entries, bool at_root)
      : dir_(std::move(dir)), entries_(std::move(entries)), dots_(at_root ? 0 : 2) {}

  std::size_t count() const override { return entries_->size() + dots_; }

  const std::string& name(std::size_t i) const override {
    static const std::string kDots[2] = {".", ".."};
    return i < dots_ ? kDots[i] : (*entries_)[i - dots_].dos_name;
  }

  bool describe(std::size_t i, FoundEntry& out) const override {
    const std::string host =
        i < dots_ ? (i == 0 ? dir_ : dir_ + "/..") : dir_ + "/" + (*entries_)[i - dots_].host_name;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return false;
    // Only what opens as a file or a directory is listed (no FIFO, socket or
    // device node).
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    bool ok = true;
    out.attr = i < dots_ ? kAttrDirectory : attributes_of(host, ok);
    if (!ok) return false;
    dos_time_of(st.st_mtime, out.time, out.date);
    out.size = (out.attr & kAttrDirectory) ? 0
               : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                           : static_cast<std::uint32_t>(st.st_size);
    return true;
  }

 private:
  std::string dir_;
  Listing entries_;
  std::size_t dots_;
};

constexpr unsigned long long kBytesPerSector = 512;
constexpr unsigned long long kMaxSectorsPerCluster = 64;
constexpr unsigned long long kMaxClusters = 65535;

// Sectors per cluster for a drive of `total` bytes: the smallest power of two
// that counts it in 65,535 clusters, at most 64 (32 KiB clusters).
unsigned long long sectors_per_cluster_for(unsigned long long total) {
  unsigned long long spc = 1;
  while (spc < kMaxSectorsPerCluster && total / (spc * kBytesPerSector) > kMaxClusters) spc *= 2;
  return spc;
}

class FolderDisk final : public Disk {
 public:
  FolderDisk(std::string root, const struct stat& st) : root_(std::move(root)) { still_holds(st); }

  // The real path of the root is worked out once and kept while the root
  // still names the same directory (its device and inode, followed from the
  // mapped path and from the kept real path alike): two stats instead of a
  // readlink walk over every component on each call.
  bool still_holds(const struct stat& st) override {
    if (!S_ISDIR(st.st_mode)) return false;
    if (real_ == root_) return true;  // no link on the way: the same stat
    if (!real_.empty()) {
      struct stat then {};
      if (::stat(real_.c_str(), &then) == 0 && then.st_dev == st.st_dev && then.st_ino == st.st_ino)
        return true;
    }
    real_ = real_path(root_);
    names_.clear();
    return !real_.empty();
  }

  int refusal(bool) const override { return kOk; }
  bool holds_programs() const override { return true; }

  bool resolve(Resolved& out) override {
    if (real_.empty()) return fail(kDriveNotReady);
    const auto& parts = out.dos.parts;
    if (parts.empty()) {
      out.parent_host = real_;
      out.host = real_;
      out.exists = true;
      out.is_dir = true;
      return true;
    }
    std::string cur = real_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::string next;
      struct stat st {};
      bool link = false;
      if (!find_entry(cur, parts[i], next, st, link) || !S_ISDIR(st.st_mode))
        return fail(kPathNotFound);
      cur = std::move(next);
    }
    out.parent_host = cur;
    out.name = parts.back();
    std::string h;
    struct stat st {};
    bool link = false;
    if (find_entry(cur, out.name, h, st, link)) {
      out.host = std::move(h);
      out.exists = true;
      out.is_dir = S_ISDIR(st.st_mode);
      out.is_link = link;
    }
    return true;
  }

  bool enterable(const Resolved& dir) override {
    return ::access(dir.host.c_str(), R_OK | X_OK) == 0;
  }

  bool attributes(const Resolved& r, std::uint8_t& out) override {
    bool ok = false;
    out = attributes_of(r.host, ok);
    return ok;
  }

  bool set_attributes(const Resolved& r, std::uint8_t attributes) override {
    struct stat st {};
    if (::stat(r.host.c_str(), &st) != 0) return fail(kFileNotFound);
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
      mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      mode |= S_IWUSR;
    }
    if (!with_retries(r.dos.drive, true, [&] {
          return ::chmod(r.host.c_str(), mode) == 0 &&
                 store_attributes(r.host, attributes, r.is_dir);
        }))
      return fail(dos_error_after_retries(errno, true, kAccessDenied));
    return true;
  }

  bool open(const Resolved& r, Access access, std::shared_ptr<OpenFile>& file) override {
    const bool writing = access != Access::kRead;
    const int flags = access == Access::kRead    ? O_RDONLY
                      : access == Access::kWrite ? O_WRONLY
                                                 : O_RDWR;
    int fd = -1;
    if (!with_retries(r.dos.drive, writing, [&] { return (fd = open_regular(r, flags)) >= 0; })) {
      const int err = errno;
      return fail(dos_error_after_retries(err, writing, dos_error_of_errno(err, false)));
    }
    file = std::make_shared<HostFile>(fd, access, r.dos.drive);
    return true;
  }

  bool create(const Resolved& r, std::uint8_t attributes,
              std::shared_ptr<OpenFile>& file) override {
    const std::string host = r.exists ? r.host : join_dir(r.parent_host, r.name);
    const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
    int fd = -1;
    // An existing file is opened as open() does (regular files only) and then
    // cut; a new one is made with O_EXCL, so a name hidden from DOS (a link out
    // of the drive) is never written through.
    auto open_it = [&] {
      if (!r.exists) return ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, mode);
      const int f = open_regular(r, O_RDWR);
      if (f >= 0 && ::ftruncate(f, 0) != 0) {
        const int e = errno;
        ::close(f);
        errno = e;
        return -1;
      }
      return f;
    };
    if (!with_retries(r.dos.drive, true, [&] { return (fd = open_it()) >= 0; })) {
      const int err = errno;
      return fail(dos_error_after_retries(err, true, dos_error_of_errno(err, true)));
    }
    if (!r.exists) names_.note_change(r.parent_host, {}, r.name);
    if (r.exists && (attributes & kAttrReadOnly)) ::fchmod(fd, 0444);
    // DOS marks every file it creates or writes for backup.
    attributes |= kAttrArchive;
    if (r.exists || (attributes & kStoredBits) != kAttrArchive)
      store_attributes(host, attributes, false);
    file = std::make_shared<HostFile>(fd, Access::kReadWrite, r.dos.drive);
    return true;
  }

  bool remove(const Resolved& r) override {
    if (!with_retries(r.dos.drive, true, [&] { return ::unlink(r.host.c_str()) == 0; }))
      return fail(dos_error_after_retries(errno, true, kAccessDenied));
    names_.note_change(r.parent_host, base_name(r.host), {});
    return true;
  }

  bool rename(const Resolved& from, const Resolved& to) override {
    const std::string target = join_dir(to.parent_host, to.name);
    // Never over a host name DOS does not see (a link out of the drive).
    const auto move = [&] {
      if (::renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
      if (errno != EINVAL && errno != ENOSYS) return false;
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
      }
      return ::rename(from.host.c_str(), target.c_str()) == 0;
    };
    if (!with_retries(from.dos.drive, true, move)) {
      const int err = errno;
      return fail(
          dos_error_after_retries(err, true, err == EXDEV ? kNotSameDevice : kAccessDenied));
    }
    const std::string moved = base_name(from.host);
    if (from.parent_host == to.parent_host) {
      names_.note_change(from.parent_host, moved, to.name);
    } else {
      names_.note_change(from.parent_host, moved, {});
      names_.note_change(to.parent_host, {}, to.name);
    }
    return true;
  }

  bool make_directory(const Resolved& r) override {
    const std::string h = join_dir(r.parent_host, r.name);
    if (!with_retries(r.dos.drive, true, [&] { return ::mkdir(h.c_str(), 0777) == 0; })) {
      const int err = errno;
      return fail(
          dos_error_after_retries(err, true, err == ENOENT ? kPathNotFound : kAccessDenied));
    }
    names_.note_change(r.parent_host, {}, r.name);
    return true;
  }

  bool remove_directory(const Resolved& r) override {
    if (!with_retries(r.dos.drive, true, [&] { return ::rmdir(r.host.c_str()) == 0; })) {
      const int err = errno;
      return fail(
          dos_error_after_retries(err, true, err == ENOTDIR ? kPathNotFound : kAccessDenied));
    }
    names_.note_change(r.parent_host, base_name(r.host), {});
    return true;
  }

  bool list(const Resolved& dir, std::shared_ptr<const DirectoryListing>& out) override {
    out = std::make_shared<FolderListing>(dir.host, names_.list(dir.host, real_),
                                          dir.dos.parts.empty());
    return true;
  }

  // The root folder's name, as far as it holds name characters.
  std::string volume_label(std::uint16_t& time, std::uint16_t& date) override {
    const std::string base = base_name(root_);
    std::string label;
    for (unsigned char c : base) {
      if (label.size() >= 11) break;
      if (names::name_char(c)) label += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    struct stat st {};
    ::stat(real_.c_str(), &st);
    dos_time_of(st.st_mtime, time, date);
    return label;
  }

  bool free_space(int drive, DiskFree& out) override {
    struct statvfs vfs {};
    if (!with_retries(drive, false, [&] { return ::statvfs(root_.c_str(), &vfs) == 0; }))
      return fail(dos_error_after_retries(errno, false, kDriveNotReady));
    const unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * unit;
    unsigned long long avail =
        std::min(static_cast<unsigned long long>(vfs.f_bavail) * unit, total);
    unsigned long long spc = sectors_per_cluster_for(total);
    if (const long long simulated = state().simulated_free[drive]; simulated >= 0) {
      avail = static_cast<unsigned long long>(simulated);
      spc = sectors_per_cluster_for(avail);
      total = std::max(total, avail);
    }
    const unsigned long long cluster = spc * kBytesPerSector;
    out.sectors_per_cluster = static_cast<std::uint16_t>(spc);
    out.bytes_per_sector = static_cast<std::uint16_t>(kBytesPerSector);
    out.total_clusters = static_cast<std::uint16_t>(std::min(total / cluster, kMaxClusters));
    out.available_clusters = static_cast<std::uint16_t>(std::min(avail / cluster, kMaxClusters));
    return true;
  }

  bool host_path(const Resolved& r, std::string& out) override {
    out = r.host;
    return true;
  }

  std::string host_root() override { return real_; }

  bool dos_names_of(const std::string& host_relative, std::vector<std::string>& out) override {
    std::vector<std::string> comps;
    std::string rel = host_relative;
    while (!rel.empty()) {
      const std::size_t b = rel.find('/');
      comps.push_back(rel.substr(0, b));
      rel = b == std::string::npos ? std::string() : rel.substr(b + 1);
    }
    std::string cur = real_;
    out.clear();
    for (std::size_t i = 0; i < comps.size(); ++i) {
      std::string found;
      const Listing listing = names_.list(cur, real_);
      for (const auto& e : *listing) {
        if (e.host_name == comps[i]) {
          found = e.dos_name;
          break;
        }
      }
      if (found.empty()) {
        if (i + 1 != comps.size()) return false;
        found = names::dos_name_of(comps[i]);
        if (found.empty()) return false;
      }
      out.push_back(found);
      cur = join_dir(cur, comps[i]);
    }
    return true;
  }

 private:
  // What `path` is for DOS: one lstat, and for a symbolic link where it
  // leads. False when it is absent or hidden from DOS (a link out of the
  // drive or one that leads nowhere); `st` then describes the entry the
  // link leads to.
  bool visible_entry(const std::string& path, struct stat& st, bool& link) const {
    link = false;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    link = true;
    const std::string real = real_path(path);
    return within_root(real, real_) && ::stat(real.c_str(), &st) == 0;
  }

  // The host path of the entry listed as `dos_name` in `dir`.
  bool find_entry(const std::string& dir, const std::string& dos_name, std::string& out,
                  struct stat& st, bool& link) {
    std::string host_name;
    if (!names_.lookup(dir, real_, dos_name, host_name)) return false;
    std::string path = join_dir(dir, host_name);
    if (!visible_entry(path, st, link)) return false;
    out = std::move(path);
    return true;
  }

  std::string root_;  // as mapped
  std::string real_;  // its real path ("" when it has none)
  NameCache names_;
};

}  // namespace

std::shared_ptr<Disk> make_folder_disk(const std::string& root, const struct stat& root_stat) {
  return std::make_shared<FolderDisk>(root, root_stat);
}

}  // namespace host::dos::detail
