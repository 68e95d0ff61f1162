// Shared state and helpers of the DOS world's modules (host/dos_*.cpp).
// Not for use outside host/dos*.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/dos_names.h"
#include "host/fat_image.h"

namespace host::dos::detail {

struct Drive {
  bool mapped = false;
  std::vector<std::string> elements;  // as written in the map ("" = empty position)
  bool implicit_empty = false;        // a changer with no empty element gets one at the end
  int position = 0;
  std::string cwd;  // "DIR\SUB", DOS names, upper case
  int positions() const { return static_cast<int>(elements.size()) + (implicit_empty ? 1 : 0); }
  bool changer() const { return positions() > 1; }
};

// A file open on a disk image.
struct ImageFile {
  std::shared_ptr<const fat::Image> image;
  fat::Entry entry;
  fat::FileCursor cursor;
  std::uint32_t position = 0;
};

struct OpenFile {
  bool used = false;
  std::shared_ptr<ImageFile> image;  // set for a file on a disk image (fd is then -1)
  int fd = -1;                       // host descriptor; -1 for the NUL device
  Access access = Access::kRead;
  int drive = 0;
  bool console = false;  // the CON device
};

struct State {
  Drive drives[kDriveCount];
  int current = 2;
  int error = 0;
  ConsoleOutputHook console_hook = nullptr;
  CriticalErrorHook critical_hook = nullptr;
  AbortHandler abort_handler = nullptr;
  bool dos_path_set = false;
  std::string dos_path;
  std::string state_file;  // disk-changer state file
  bool own_state_file = false;
  int critical_fd = -1;           // channel to the parent's critical-error hook
  std::uint64_t stdin_bytes = 0;  // read from standard input so far (a child's keys)
  OpenFile files[kMaxHandles];
  int last_exit = 0;
  // Simulated free bytes per drive (HOSTDOS_FREE), -1 where the host answers.
  long long simulated_free[kDriveCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

State& state();

// In a program started by another (host/dos_exec.cpp): before a read of
// standard input finds nothing there, the parent hears that its child waits
// for a key ("INPUT <bytes read so far>" on the critical-error channel) and
// asks its user for one, as a DOS child's key read went to the machine's
// one keyboard.
void before_stdin_read();

inline bool fail(int error) {
  state().error = error;
  return false;
}

// A DOS path taken apart: drive and the components from the root, each a
// valid 8.3 name in upper case (the last may hold wildcards when allowed).
struct DosPath {
  int drive = 0;
  std::vector<std::string> parts;
};
// Parses a DOS path against the current drive and directory. Fails with
// kInvalidDrive or kPathNotFound (bad characters, too long).
bool parse_path(std::string_view path, bool allow_wildcards, DosPath& out);
std::string format_path(const DosPath& path);  // "C:\A\B"

using names::normalize_component;

// The entries of a host directory with their DOS names (stable short forms
// for the others), names beginning with '.' and symbolic links out of `root`
// left out, in the sorted order of the host names (host/dos_name_cache.cpp).
struct DirEntry {
  std::string host_name;
  std::string dos_name;
};
using Listing = std::shared_ptr<const std::vector<DirEntry>>;
Listing list_directory(const std::string& host_dir, const std::string& root_real);
// The host name listed as `dos_name` in `host_dir`; false when none is.
bool lookup_name(const std::string& host_dir, const std::string& root_real,
                 const std::string& dos_name, std::string& host_name);
// Tells the kept names of `host_dir` of a change the DOS world has just made
// there: the host name `removed` is gone, `added` is new ("" for none).
void note_directory_change(const std::string& host_dir, const std::string& removed,
                           const std::string& added);
void clear_name_cache();
// Forgets every kept directory and mounted image.
void clear_listing_cache();

// Makes sure the drive has a disk, asking the critical-error hook (retry loop,
// abort ends the program). Fails with kInvalidDrive or kDriveNotReady.
// `root_stat`, when given, receives the stat of a folder drive's root (its
// st_mode is 0 for an image drive).
bool ensure_ready(int drive, bool writing, struct stat* root_stat = nullptr);
// The real (symlink-free) host path of the drive's current disk root.
// `root_stat`: the root's stat when the caller has just taken it.
std::string drive_root_real(int drive, const struct stat* root_stat = nullptr);

// A DOS path mapped onto the host.
struct Resolved {
  DosPath dos;
  std::string parent_host;  // host directory holding the last component
  std::string host;         // host path of the last component ("" when it does not exist)
  std::string name;         // last DOS component ("" for the root)
  bool exists = false;
  bool is_dir = false;
  bool is_link = false;  // the last component is a symbolic link (leading inside the drive)
  // On an image drive (host and parent_host are then empty): the image and
  // the entry of the last component (the root: a directory at cluster 0).
  std::shared_ptr<const fat::Image> image;
  fat::Entry entry;
};
// Resolves `path`: every directory on the way must exist (kPathNotFound);
// the last component may be missing (exists false). The root resolves to
// itself with is_dir.
bool resolve(std::string_view path, bool writing, Resolved& out);
// May the user list and enter the resolved directory? (Always, on an image.)
bool readable_directory(const Resolved& dir);

// Disk changer: refresh positions from the shared state file.
void sync_disk_state();

// Host errno to a DOS error for a file operation.
int dos_error_of_errno(int err, bool path_missing_is_3);
// Runs the critical-error round for a host I/O failure; true when the caller
// should retry.
bool critical_retry(int drive, int code, bool writing);

// Runs the host call behind a DOS call on a folder drive (`call` returns
// true on success, false with errno set) as a disk would have gone: an I/O
// error (a read or write fault) and a read-only file system (write protect)
// raise the critical error, and Retry runs the call again; an interrupted
// call runs again at once. False with errno as the last try left it.
template <typename Call>
bool with_retries(int drive, bool writing, Call&& call) {
  while (true) {
    if (call()) return true;
    const int err = errno;
    if (err == EINTR) continue;
    int code = -1;
    if (err == EIO) code = writing ? kCriticalWriteFault : kCriticalReadFault;
    if (err == EROFS) code = kCriticalWriteProtect;
    if (code < 0 || !critical_retry(drive, code, writing)) {
      errno = err;
      return false;
    }
  }
}
// The DOS error of a host call that with_retries gave up on: write protect,
// a read or write fault, else `other` (the call's own mapping of errno).
int dos_error_after_retries(int err, bool writing, int other);

// The last component of a host path.
std::string host_base_name(const std::string& host_path);

// The DOS devices (names::Device): a path names one by its last component,
// with any extension, in any directory (kPort: nothing attached, so they act
// as NUL).
using names::Device;
Device device_of(const DosPath& p);
// The device the DOS path names; kNone for a file or a path that does not parse.
Device device_of_path(std::string_view path);
// Does the DOS path name a device?
bool names_device(std::string_view path);
// Opens the existing host file `r` names with `flags` (O_RDONLY ...) without
// ever blocking: anything but a regular file (a FIFO, a socket, a device
// node) fails with EACCES, judged on the opened descriptor. A name that was
// no link when resolved is opened without following links. -1 and errno.
int open_regular(const Resolved& r, int flags);

// The host descriptor behind a file handle; -1 for devices and bad handles.
int host_fd(Handle handle);

void reset_files();
void reset_memory();
void remove_own_state_file();

// DOS time and date of a host time.
void dos_time_of(long long seconds, std::uint16_t& time, std::uint16_t& date);
long long host_time_of(std::uint16_t time, std::uint16_t date);

// The attribute byte of a host file (stat + stored hidden/system/archive bits).
std::uint8_t attributes_of(const std::string& host, bool& ok);

using names::fcb_match;
using names::to_fcb;

// Image drives (host/dos_image.cpp): a disk may be a FAT image file.
// The image of the drive's current disk; null for a folder or no disk
// (`error` 0) and for an image that cannot be used (`error` its DOS error).
std::shared_ptr<const fat::Image> drive_image(int drive, int& error);
// What keeps a ready drive from being used, as a DOS error (0: nothing): an
// image's fault, or kWriteProtect for a write to an image.
int image_refusal(int drive, bool writing);
// The critical-error code of a disk's DOS error.
int critical_code_of(int dos_error);
// resolve() on an image drive, `out.dos` already parsed.
bool resolve_in_image(std::shared_ptr<const fat::Image> image, Resolved& out);
// Fills the free handle `slot` with the image file `r` names.
void open_image_file(const Resolved& r, Handle slot);
bool image_read(OpenFile& f, void* buffer, std::size_t count, std::size_t& done);
bool image_seek(ImageFile& f, std::int32_t offset, SeekOrigin origin, std::uint32_t& position);
// find_first in the image directory `dir` for the FCB pattern in `record`.
bool image_find_first(const Resolved& dir, std::uint8_t attributes, FindRecord& record);
bool image_find_next(FindRecord& record);
bool image_disk_free(const fat::Image& image, DiskFree& out);
void clear_image_mounts();

using names::upper;

}  // namespace host::dos::detail
