// Copying data between two open files without bringing it up to the program:
// the host kernel moves it (copy_file_range) where both handles are plain
// host files whose positions lie alike within a page, and a read/write loop
// does it everywhere else (devices, disk images, file systems that cannot).
// When the positions lie differently within a page (a file stored at an odd
// offset of a data file), the kernel's splice writes every destination page
// in two pieces; reading into a page-aligned buffer and writing whole pages
// is then the faster way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "host/dos.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr off_t kPage = 4096;

bool open_file(Handle h) {
  return h >= 5 && h < kMaxHandles && detail::state().files[h].used;
}

// Both handles name plain host files open the right way round.
bool kernel_can_copy(Handle from, Handle to) {
  if (!open_file(from) || !open_file(to)) return false;
  const detail::OpenFile& f = detail::state().files[from];
  const detail::OpenFile& t = detail::state().files[to];
  // Files on disk images, devices and NUL have no host descriptor of their own.
  return f.fd >= 0 && !f.console && f.access != Access::kWrite && t.fd >= 0 && !t.console &&
         t.access != Access::kRead;
}

// Copies through a buffer with the DOS read and write services.
bool copy_through_buffer(Handle from, Handle to, std::size_t count, std::size_t& done) {
  // One page-aligned buffer for the life of the program: the copier comes
  // here once per file.
  static std::uint8_t* const buffer = static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kChunk));
  if (!buffer) return detail::fail(kNotEnoughMemory);
  while (done < count) {
    std::size_t got = 0;
    if (!read(from, buffer, std::min(kChunk, count - done), got)) return false;
    if (got == 0) break;
    std::size_t put = 0;
    if (!write(to, buffer, got, put)) return false;
    done += put;
    if (put < got) break;  // the disk is full
  }
  return true;
}

}  // namespace

bool copy_data(Handle from, Handle to, std::size_t count, std::size_t& done) {
  done = 0;
  const auto handle_ok = [](Handle h) { return (h >= 0 && h < 5) || open_file(h); };
  if (!handle_ok(from) || !handle_ok(to)) return detail::fail(kInvalidHandle);
  if (!kernel_can_copy(from, to)) return copy_through_buffer(from, to, count, done);
  const int in = detail::state().files[from].fd;
  const int out = detail::state().files[to].fd;
  // Read ahead as for a sequential copy, as cp asks too.
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  const off_t in_at = ::lseek(in, 0, SEEK_CUR);
  const off_t out_at = ::lseek(out, 0, SEEK_CUR);
  if (in_at >= 0 && out_at >= 0 && in_at % kPage != out_at % kPage) {
    return copy_through_buffer(from, to, count, done);
  }
  while (done < count) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, count - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return true;  // the end of `from`
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      std::size_t rest = 0;
      const bool ok = copy_through_buffer(from, to, count - done, rest);
      done += rest;
      return ok;
    }
    if (errno == ENOSPC) return true;  // done < count: the disk is full, as write reports it
    return detail::fail(errno == EIO ? kReadFault : kAccessDenied);
  }
  return true;
}

}  // namespace host::dos
