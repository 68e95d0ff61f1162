// File handles (open, create, read, write, seek, close), file times,
// attributes, delete and rename, and the text-mode stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace detail {

namespace {

constexpr const char* kAttrXattr = "user.hostdos.attr";
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

bool valid_handle(Handle h) {
  return h >= 0 && h < kMaxHandles && (h < 5 || state().files[h].used);
}

int free_slot() {
  for (int i = 5; i < kMaxHandles; ++i) {
    if (!state().files[i].used) return i;
  }
  return -1;
}

bool open_device(Device dev, Access access, int drive, Handle& handle) {
  // CON as input would be a keyboard line read; programs here take their
  // keys through the BIOS, so reading the console by name is refused rather
  // than left waiting on the host's standard input.
  if (dev == Device::kCon && access == Access::kRead) return fail(kAccessDenied);
  int slot = free_slot();
  if (slot < 0) return fail(kTooManyOpenFiles);
  OpenFile& f = state().files[slot];
  f = OpenFile{};
  f.used = true;
  f.access = access;
  f.drive = drive;
  f.console = dev == Device::kCon;
  handle = slot;
  return true;
}

bool has_device(std::string_view path, Device& dev, int& drive) {
  DosPath p;
  if (!parse_path(path, false, p)) return false;
  dev = device_of(p);
  drive = p.drive;
  return true;
}

}  // namespace

Device device_of(const DosPath& p) {
  return p.parts.empty() ? Device::kNone : names::device_of(p.parts.back());
}

Device device_of_path(std::string_view path) {
  DosPath p;
  const int saved = state().error;
  const bool parsed = parse_path(path, false, p);
  state().error = saved;
  return parsed ? device_of(p) : Device::kNone;
}

bool names_device(std::string_view path) {
  DosPath p;
  return parse_path(path, false, p) && device_of(p) != Device::kNone;
}

int open_regular(const Resolved& r, int flags) {
  // Non-blocking, so that a FIFO cannot hold the open itself; the kind of
  // file is then judged on the descriptor, not on the name.
  int fd = ::open(r.host.c_str(),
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

int host_fd(Handle handle) {
  if (handle < 5 || handle >= kMaxHandles || !state().files[handle].used) return -1;
  return state().files[handle].fd;
}

void reset_files() {
  for (OpenFile& f : state().files) {
    if (f.used && f.fd >= 0) ::close(f.fd);
    f = OpenFile{};
  }
}

void dos_time_of(long long seconds, std::uint16_t& time, std::uint16_t& date) {
  const names::Stamp stamp = names::stamp_of(static_cast<std::time_t>(seconds));
  time = stamp.time;
  date = stamp.date;
}

long long host_time_of(std::uint16_t time, std::uint16_t date) {
  std::tm tm = names::unpack(names::Stamp{time, date});
  return static_cast<long long>(std::mktime(&tm));
}

std::uint8_t attributes_of(const std::string& host, bool& ok) {
  struct stat st {};
  ok = ::stat(host.c_str(), &st) == 0;
  if (!ok) return 0;
  bool dir = S_ISDIR(st.st_mode);
  std::uint8_t a = dir ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  unsigned char stored = 0;
  if (::getxattr(host.c_str(), kAttrXattr, &stored, 1) == 1) {
    a = static_cast<std::uint8_t>((a & ~kStoredBits) | (stored & kStoredBits));
  }
  return a;
}

}  // namespace detail

using detail::fail;
using detail::state;

bool open(std::string_view path, Access access, Handle& handle) {
  detail::Device dev = detail::Device::kNone;
  int drive = 0;
  if (!detail::has_device(path, dev, drive)) return false;
  if (dev != detail::Device::kNone) return detail::open_device(dev, access, drive, handle);
  int slot = detail::free_slot();
  if (slot < 0) return fail(kTooManyOpenFiles);
  bool writing = access != Access::kRead;
  detail::Resolved r;
  if (!detail::resolve(path, writing, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (r.is_dir) return fail(kAccessDenied);
  if (r.image) {
    detail::open_image_file(r, slot);
    handle = slot;
    return true;
  }
  bool ok = false;
  if (writing && (detail::attributes_of(r.host, ok) & kAttrReadOnly)) return fail(kAccessDenied);
  int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  int fd = -1;
  if (!detail::with_retries(r.dos.drive, writing,
                            [&] { return (fd = detail::open_regular(r, flags)) >= 0; })) {
    const int err = errno;
    return fail(
        detail::dos_error_after_retries(err, writing, detail::dos_error_of_errno(err, false)));
  }
  detail::OpenFile& f = state().files[slot];
  f = detail::OpenFile{};
  f.used = true;
  f.fd = fd;
  f.access = access;
  f.drive = r.dos.drive;
  handle = slot;
  return true;
}

namespace {

bool store_attributes(const std::string& host, std::uint8_t attributes, bool is_dir) {
  std::uint8_t extra = attributes & detail::kStoredBits;
  std::uint8_t normal = is_dir ? 0 : kAttrArchive;
  if (extra == normal) {
    ::removexattr(host.c_str(), detail::kAttrXattr);
    return true;
  }
  unsigned char v = extra;
  return ::setxattr(host.c_str(), detail::kAttrXattr, &v, 1, 0) == 0;
}

bool create_file(std::string_view path, std::uint8_t attributes, bool must_be_new, Handle& handle) {
  detail::Device dev = detail::Device::kNone;
  int drive = 0;
  if (!detail::has_device(path, dev, drive)) return false;
  if (dev != detail::Device::kNone)
    return detail::open_device(dev, Access::kReadWrite, drive, handle);
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kAccessDenied);
  int slot = detail::free_slot();
  if (slot < 0) return fail(kTooManyOpenFiles);
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (r.name.empty() || r.is_dir) return fail(kAccessDenied);
  if (r.exists && must_be_new) return fail(kFileExists);
  bool ok = false;
  if (r.exists && (detail::attributes_of(r.host, ok) & kAttrReadOnly)) return fail(kAccessDenied);
  std::string host = r.exists ? r.host : r.parent_host + "/" + r.name;
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  int fd = -1;
  // An existing file is opened as open() does (regular files only) and then
  // cut; a new one is made with O_EXCL, so a name hidden from DOS (a link out
  // of the drive) is never written through.
  auto open_it = [&] {
    if (!r.exists) return ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, mode);
    const int f = detail::open_regular(r, O_RDWR);
    if (f >= 0 && ::ftruncate(f, 0) != 0) {
      const int e = errno;
      ::close(f);
      errno = e;
      return -1;
    }
    return f;
  };
  if (!detail::with_retries(r.dos.drive, true, [&] { return (fd = open_it()) >= 0; })) {
    const int err = errno;
    return fail(detail::dos_error_after_retries(err, true, detail::dos_error_of_errno(err, true)));
  }
  if (!r.exists) detail::note_directory_change(r.parent_host, {}, r.name);
  if (r.exists && (attributes & kAttrReadOnly)) ::fchmod(fd, 0444);
  // DOS marks every file it creates or writes for backup.
  attributes |= kAttrArchive;
  if (r.exists || (attributes & detail::kStoredBits) != kAttrArchive)
    store_attributes(host, attributes, false);
  detail::OpenFile& f = state().files[slot];
  f = detail::OpenFile{};
  f.used = true;
  f.fd = fd;
  f.access = Access::kReadWrite;
  f.drive = r.dos.drive;
  handle = slot;
  return true;
}

}  // namespace

bool create(std::string_view path, std::uint8_t attributes, Handle& handle) {
  return create_file(path, attributes, false, handle);
}

bool create_new(std::string_view path, std::uint8_t attributes, Handle& handle) {
  return create_file(path, attributes, true, handle);
}

bool close(Handle handle) {
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  if (handle < 5) return true;
  detail::OpenFile& f = state().files[handle];
  if (f.fd >= 0) ::close(f.fd);
  f = detail::OpenFile{};
  return true;
}

bool read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  int fd = -1;
  int drive = 0;
  if (handle < 5) {
    if (handle > 2) return true;
    fd = STDIN_FILENO;
  } else {
    detail::OpenFile& f = state().files[handle];
    if (f.access == Access::kWrite) return fail(kAccessDenied);
    if (f.image) return detail::image_read(f, buffer, count, done);
    if (f.console) return fail(kAccessDenied);  // see open_device
    if (f.fd < 0) {
      return true;  // NUL: always at its end
    } else {
      fd = f.fd;
    }
    drive = f.drive;
  }
  auto* p = static_cast<unsigned char*>(buffer);
  while (done < count) {
    if (fd == STDIN_FILENO) detail::before_stdin_read();
    ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO && handle >= 5 &&
        detail::critical_retry(drive, kCriticalReadFault, false))
      continue;
    if (n < 0) return fail(errno == EIO ? kReadFault : kAccessDenied);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (fd == STDIN_FILENO) {
      state().stdin_bytes += static_cast<std::uint64_t>(n);
      break;  // a device read returns what is there
    }
  }
  return true;
}

bool write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  const auto* p = static_cast<const unsigned char*>(buffer);
  if (handle < 5) {
    if (handle == kStdOut || handle == kStdErr) {
      console_write(std::string_view(reinterpret_cast<const char*>(p), count));
    }
    done = count;
    return true;
  }
  detail::OpenFile& f = state().files[handle];
  if (f.access == Access::kRead) return fail(kAccessDenied);
  if (f.console) {
    console_write(std::string_view(reinterpret_cast<const char*>(p), count));
    done = count;
    return true;
  }
  if (f.fd < 0) {
    done = count;
    return true;
  }
  if (count == 0) {
    off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f.fd, pos) != 0) return fail(kAccessDenied);
    return true;
  }
  while (done < count) {
    ssize_t n = ::write(f.fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO && detail::critical_retry(f.drive, kCriticalWriteFault, true))
      continue;
    if (n < 0 && errno == ENOSPC) break;  // disk full: the short count tells
    if (n < 0) return fail(errno == EIO ? kWriteFault : kAccessDenied);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool seek(Handle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) {
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  if (handle >= 5 && state().files[handle].image) {
    return detail::image_seek(*state().files[handle].image, offset, origin, position);
  }
  if (handle < 5 || state().files[handle].fd < 0) {
    position = 0;
    return true;
  }
  int fd = state().files[handle].fd;
  long long base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = ::lseek(fd, 0, SEEK_CUR);
  } else if (origin == SeekOrigin::kEnd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(kInvalidHandle);
    base = st.st_size;
  }
  long long target = base + offset;
  if (base < 0 || target < 0) return fail(kSeekError);
  if (target > 0xFFFFFFFFLL) return fail(kSeekError);
  if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return fail(kSeekError);
  position = static_cast<std::uint32_t>(target);
  return true;
}

bool file_size(Handle handle, std::uint32_t& size) {
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  size = 0;
  if (handle >= 5 && state().files[handle].image) {
    size = state().files[handle].image->entry.size;
    return true;
  }
  if (handle < 5 || state().files[handle].fd < 0) return true;
  struct stat st {};
  if (::fstat(state().files[handle].fd, &st) != 0) return fail(kInvalidHandle);
  size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  return true;
}

bool file_time(Handle handle, std::uint16_t& time, std::uint16_t& date) {
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  long long t = static_cast<long long>(std::time(nullptr));
  if (handle >= 5 && state().files[handle].image) {
    time = state().files[handle].image->entry.time;
    date = state().files[handle].image->entry.date;
    return true;
  }
  if (handle >= 5 && state().files[handle].fd >= 0) {
    struct stat st {};
    if (::fstat(state().files[handle].fd, &st) != 0) return fail(kInvalidHandle);
    t = st.st_mtime;
  }
  detail::dos_time_of(t, time, date);
  return true;
}

bool set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) {
  if (!detail::valid_handle(handle)) return fail(kInvalidHandle);
  if (handle < 5 || state().files[handle].fd < 0) return true;
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(detail::host_time_of(time, date));
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  if (::futimens(state().files[handle].fd, ts) != 0) return fail(kAccessDenied);
  return true;
}

bool delete_file(std::string_view path) {
  if (detail::names_device(path)) return fail(kAccessDenied);
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  bool ok = false;
  std::uint8_t a = detail::attributes_of(r.host, ok);
  if (r.is_dir || (a & kAttrReadOnly)) return fail(kAccessDenied);
  if (!detail::with_retries(r.dos.drive, true, [&] { return ::unlink(r.host.c_str()) == 0; }))
    return fail(detail::dos_error_after_retries(errno, true, kAccessDenied));
  detail::note_directory_change(r.parent_host, detail::host_base_name(r.host), {});
  return true;
}

bool rename(std::string_view from, std::string_view to) {
  detail::Resolved a;
  if (!detail::resolve(from, true, a)) return false;
  if (!a.exists) return fail(kFileNotFound);
  if (a.name.empty()) return fail(kAccessDenied);
  detail::Resolved b;
  if (!detail::resolve(to, true, b)) return false;
  if (a.dos.drive != b.dos.drive) return fail(kNotSameDevice);
  if (b.name.empty() || b.exists) return fail(kAccessDenied);
  if (a.is_dir && a.parent_host != b.parent_host) return fail(kAccessDenied);
  if (detail::names_device(to)) return fail(kAccessDenied);
  const std::string target = b.parent_host + "/" + b.name;
  // Never over a host name DOS does not see (a link out of the drive).
  const auto move = [&] {
    if (::renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    return ::rename(a.host.c_str(), target.c_str()) == 0;
  };
  if (!detail::with_retries(a.dos.drive, true, move)) {
    const int err = errno;
    return fail(
        detail::dos_error_after_retries(err, true, err == EXDEV ? kNotSameDevice : kAccessDenied));
  }
  const std::string moved = detail::host_base_name(a.host);
  if (a.parent_host == b.parent_host) {
    detail::note_directory_change(a.parent_host, moved, b.name);
  } else {
    detail::note_directory_change(a.parent_host, moved, {});
    detail::note_directory_change(b.parent_host, {}, b.name);
  }
  return true;
}

bool get_attributes(std::string_view path, std::uint8_t& attributes) {
  detail::Resolved r;
  if (!detail::resolve(path, false, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (r.image) {
    attributes = r.entry.attr;
    return true;
  }
  bool ok = false;
  attributes = detail::attributes_of(r.host, ok);
  if (!ok) return fail(kFileNotFound);
  return true;
}

bool set_attributes(std::string_view path, std::uint8_t attributes) {
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kAccessDenied);
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return fail(kFileNotFound);
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    mode |= S_IWUSR;
  }
  if (!detail::with_retries(r.dos.drive, true, [&] {
        return ::chmod(r.host.c_str(), mode) == 0 && store_attributes(r.host, attributes, r.is_dir);
      }))
    return fail(detail::dos_error_after_retries(errno, true, kAccessDenied));
  return true;
}

// ---------------------------------------------------------------------------
// TextFile

TextFile::~TextFile() {
  close();
}

TextFile::TextFile(TextFile&& other) noexcept {
  *this = std::move(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    eof_ = other.eof_;
    error_ = other.error_;
    pos_ = other.pos_;
    len_ = other.len_;
    std::memcpy(buf_, other.buf_, sizeof buf_);
    other.handle_ = -1;
  }
  return *this;
}

bool TextFile::open(std::string_view path, const char* mode) {
  close();
  std::string_view m = mode ? mode : "";
  if (m.size() == 2 && m[1] == 't') m = m.substr(0, 1);
  eof_ = error_ = false;
  pos_ = len_ = 0;
  Handle h = -1;
  if (m == "r") {
    if (!dos::open(path, Access::kRead, h)) return false;
  } else if (m == "w") {
    if (!dos::create(path, 0, h)) return false;
  } else if (m == "a") {
    if (!dos::open(path, Access::kWrite, h)) {
      if (last_error() != kFileNotFound || !dos::create(path, 0, h)) return false;
    }
    std::uint32_t pos = 0;
    dos::seek(h, 0, SeekOrigin::kEnd, pos);
  } else {
    return fail(kInvalidAccess);
  }
  handle_ = h;
  return true;
}

bool TextFile::fill() {
  if (eof_ || handle_ < 0) return false;
  std::size_t got = 0;
  if (!dos::read(handle_, buf_, sizeof buf_, got)) {
    error_ = true;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = got;
  if (got == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

int TextFile::getc() {
  if (eof_ || handle_ < 0) return -1;
  if (pos_ >= len_ && !fill()) return -1;
  unsigned char c = buf_[pos_++];
  if (c == 0x1A) {
    eof_ = true;
    return -1;
  }
  if (c == '\r') {
    if (pos_ >= len_ && !fill()) return '\r';
    if (buf_[pos_] == '\n') {
      ++pos_;
      return '\n';
    }
  }
  return c;
}

bool TextFile::gets(char* buffer, std::size_t size) {
  if (size == 0) return false;
  std::size_t n = 0;
  while (n + 1 < size) {
    int c = getc();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return n > 0;
}

bool TextFile::puts(std::string_view text) {
  if (handle_ < 0) return fail(kInvalidHandle);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  std::size_t done = 0;
  if (!dos::write(handle_, out.data(), out.size(), done)) return false;
  if (done != out.size()) return fail(kWriteFault);
  return true;
}

bool TextFile::close() {
  if (handle_ < 0) return true;
  bool ok = dos::close(handle_);
  handle_ = -1;
  return ok;
}

}  // namespace host::dos
