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

class Disk;
class OpenFile;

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
  // Open files by handle, shared by duplicated handles; 0-4 are filled
  // with the standard devices when first used (handle_file).
  std::shared_ptr<OpenFile> files[kMaxHandles];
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

// Forgets every kept disk with its names and mounted image.
void clear_listing_cache();

// Makes sure the drive has a disk that may be used, asking the
// critical-error hook (retry loop, abort ends the program): an empty drive,
// a damaged image or a write to a write-protected disk. Fails with
// kInvalidDrive, kDriveNotReady or the disk's refusal. `disk`, when given,
// receives the disk.
bool ensure_ready(int drive, bool writing, std::shared_ptr<Disk>* disk = nullptr);

// A DOS path mapped onto its disk.
struct Resolved {
  DosPath dos;
  std::shared_ptr<Disk> disk;
  std::string name;  // last DOS component ("" for the root)
  bool exists = false;
  bool is_dir = false;
  // The disk's own: on a folder disk the host directory holding the last
  // component, its host path ("" when it does not exist) and whether it is
  // a symbolic link (leading inside the drive); on an image disk the entry
  // of the last component (the root: a directory at cluster 0).
  std::string parent_host;
  std::string host;
  bool is_link = false;
  fat::Entry entry;
};
// Resolves `path`: every directory on the way must exist (kPathNotFound);
// the last component may be missing (exists false). The root resolves to
// itself with is_dir.
bool resolve(std::string_view path, bool writing, Resolved& out);
// The same for a parsed path.
bool resolve_path(const DosPath& path, bool writing, Resolved& out);

// Disk changer: refresh positions from the shared state file.
void sync_disk_state();

// Host errno to a DOS error for a file operation.
int dos_error_of_errno(int err, bool path_missing_is_3);
// Runs the critical-error round for a host I/O failure; true when the caller
// should retry.
bool critical_retry(int drive, int code, bool writing);

// The one way a disk call meets a fault: `attempt(code)` makes one try and
// returns true when it worked; when it did not, it sets `code` to the
// critical-error code of the fault it met (-1 for none: the call simply
// fails). A fault raises the critical error as a disk did; Retry makes
// another try, Abort ends the program, Ignore and Fail give false.
template <typename Attempt>
bool with_critical_retries(int drive, bool writing, Attempt&& attempt) {
  while (true) {
    int code = -1;
    if (attempt(code)) return true;
    if (code < 0 || !critical_retry(drive, code, writing)) return false;
  }
}

// The critical-error code of a host call's errno: an I/O error is a read or
// write fault, a read-only file system write protect; -1 for the others.
int critical_code_of_errno(int err, bool writing);

// Runs the host call behind a DOS call on a folder drive (`call` returns
// true on success, false with errno set) through with_critical_retries; an
// interrupted call runs again at once. False with errno as the last try
// left it.
template <typename Call>
bool with_retries(int drive, bool writing, Call&& call) {
  int err = 0;
  const bool done = with_critical_retries(drive, writing, [&](int& code) {
    while (true) {
      if (call()) return true;
      err = errno;
      if (err != EINTR) break;
    }
    code = critical_code_of_errno(err, writing);
    return false;
  });
  if (!done) errno = err;
  return done;
}
// The DOS error of a host call that with_retries gave up on: write protect,
// a read or write fault, else `other` (the call's own mapping of errno).
int dos_error_after_retries(int err, bool writing, int other);

// The DOS devices (names::Device): a path names one by its last component,
// with any extension, in any directory (kPort: nothing attached, so they act
// as NUL).
using names::Device;
Device device_of(const DosPath& p);
// The device the DOS path names; kNone for a file or a path that does not parse.
Device device_of_path(std::string_view path);
// Does the DOS path name a device?
bool names_device(std::string_view path);
// The open file behind a handle (0-4: the standard devices); null for a
// handle that is not open.
OpenFile* handle_file(Handle handle);
// The host descriptor behind a file handle; -1 for devices, files on images
// and bad handles.
int host_fd(Handle handle);

void reset_files();
void reset_memory();
void remove_own_state_file();

// DOS time and date of a host time.
void dos_time_of(long long seconds, std::uint16_t& time, std::uint16_t& date);
long long host_time_of(std::uint16_t time, std::uint16_t date);

using names::fcb_match;
using names::to_fcb;

// The critical-error code of a disk's DOS error.
int critical_code_of(int dos_error);

using names::upper;

}  // namespace host::dos::detail
