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
#include "host/dos_disk.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr off_t kPage = 4096;

// The host descriptor a handle reads (`reading`) or writes through; -1
// where there is none (devices, files on disk images) or the handle is not
// open that way round.
int descriptor(detail::OpenFile* f, bool reading) {
  if (!f || f->access() == (reading ? Access::kWrite : Access::kRead)) return -1;
  return f->host_descriptor();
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
  detail::OpenFile* const source = detail::handle_file(from);
  detail::OpenFile* const target = detail::handle_file(to);
  if (!source || !target) return detail::fail(kInvalidHandle);
  const int in = descriptor(source, true);
  const int out = descriptor(target, false);
  if (in < 0 || out < 0) return copy_through_buffer(from, to, count, done);
  // Read ahead as for a sequential copy, as cp asks too.
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  const off_t in_at = ::lseek(in, 0, SEEK_CUR);
  const off_t out_at = ::lseek(out, 0, SEEK_CUR);
  if (in_at >= 0 && out_at >= 0 && in_at % kPage != out_at % kPage) {
    return copy_through_buffer(from, to, count, done);
  }
  while (done < count) {
    ssize_t n = 0;
    // A fault on either file is met as a read fault of the source, as the
    // data never comes up to the program.
    if (detail::with_retries(source->drive(), false, [&] {
          return (n = ::copy_file_range(in, nullptr, out, nullptr, count - done, 0)) >= 0;
        })) {
      if (n == 0) return true;  // the end of `from`
      done += static_cast<std::size_t>(n);
      continue;
    }
    const int err = errno;
    if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF) {
      std::size_t rest = 0;
      const bool ok = copy_through_buffer(from, to, count - done, rest);
      done += rest;
      return ok;
    }
    if (err == ENOSPC) return true;  // done < count: the disk is full, as write reports it
    return detail::fail(detail::dos_error_after_retries(err, false, kAccessDenied));
  }
  return true;
}

}  // namespace host::dos
