// Copying data between two open files without bringing it up to the program:
// the host kernel moves it (copy_file_range) where both handles are plain
// host files whose positions lie alike within a page, and a read/write loop
// does it everywhere else (devices, disk images, file systems that cannot).
// When the positions lie differently within a page (a file stored at an odd
// offset of a data file), the kernel's splice writes every destination page
// in two pieces; the source range is then mapped and written from the
// mapping: one copy of every byte, where a read and a write make two. The
// program never touches the mapped bytes itself, so a source that shrinks
// meanwhile makes write() fail with EFAULT (or come back short), never a
// signal; the rest then goes through the buffer, which sees the new end.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
// The most of the source mapped at once.
constexpr std::size_t kMapChunk = 32 * 1024 * 1024;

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

enum class Mapped {
  kCopied,  // all of `count`, or up to the end of the source or a full disk
  kRest,    // the rest of `count` still to copy another way
  kFailed,  // a write failed; the DOS error is set
};

// Copies `count` bytes from `in` at `in_at` to `out` at its position by
// writing from a mapping of the source; `in` is left past what was copied.
Mapped copy_through_mapping(int in, off_t in_at, int out, int drive, std::size_t count,
                            std::size_t& done) {
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return Mapped::kRest;
  if (st.st_size <= in_at) return Mapped::kCopied;  // already at the end of the source
  count = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(count), st.st_size - in_at));
  Mapped result = Mapped::kCopied;
  while (done < count && result == Mapped::kCopied) {
    const off_t at = in_at + static_cast<off_t>(done);
    const std::size_t lead = static_cast<std::size_t>(at % kPage);
    const std::size_t want = std::min(count - done, kMapChunk);
    void* map = ::mmap(nullptr, lead + want, PROT_READ, MAP_SHARED | MAP_POPULATE, in, at - lead);
    if (map == MAP_FAILED) {
      result = Mapped::kRest;
      break;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(map) + lead;
    std::size_t put = 0;
    while (put < want) {
      const ssize_t n = ::write(out, bytes + put, want - put);
      if (n > 0) {
        put += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EIO && detail::critical_retry(drive, kCriticalWriteFault, true))
        continue;
      if (n == 0 || errno == ENOSPC) {
        count = done + put;  // the disk is full: the short count tells
      } else if (errno == EFAULT) {
        result = Mapped::kRest;  // the source shrank under the mapping
      } else {
        detail::fail(errno == EIO ? kWriteFault : kAccessDenied);
        result = Mapped::kFailed;
      }
      break;
    }
    ::munmap(map, lead + want);
    done += put;
  }
  ::lseek(in, in_at + static_cast<off_t>(done), SEEK_SET);
  return result;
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
    const Mapped how =
        copy_through_mapping(in, in_at, out, detail::state().files[to].drive, count, done);
    if (how != Mapped::kRest) return how == Mapped::kCopied;
    std::size_t rest = 0;
    const bool ok = copy_through_buffer(from, to, count - done, rest);
    done += rest;
    return ok;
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
