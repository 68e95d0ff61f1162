// Shared state and helpers of the DOS world's modules (host/dos_*.cpp).
// Not for use outside host/dos*.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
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

// Cuts a component to 8.3 and upper-cases it; false when it holds characters
// DOS does not allow (wildcards allowed on request).
bool normalize_component(std::string_view part, bool allow_wildcards, std::string& out);
bool valid_name_char(unsigned char c);

// The listed entries of a host directory with their DOS names (stable short
// forms for the others), symbolic links out of `root` left out.
struct DirEntry {
  std::string host_name;
  std::string dos_name;
};
// Listings are kept while the directory stays unchanged (its modification
// time is the same and was already in the past when it was read).
using Listing = std::shared_ptr<const std::vector<DirEntry>>;
Listing list_directory(const std::string& host_dir, const std::string& root_real);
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

// Disk changer: refresh positions from the shared state file.
void sync_disk_state();

// Host errno to a DOS error for a file operation.
int dos_error_of_errno(int err, bool path_missing_is_3);
// Runs the critical-error round for a host I/O failure; true when the caller
// should retry.
bool critical_retry(int drive, int code, bool writing);

// The DOS devices: NUL; CON; AUX, PRN, COM1-COM4 and LPT1-LPT3 (kPort: no
// device attached, so they act as NUL). Any extension, in any directory.
enum class Device { kNone, kNul, kCon, kPort };
Device device_of(const DosPath& p);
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

// The 11-character FCB form of a name or pattern: name padded to 8,
// extension to 3, '*' filling the rest of its field with '?', upper case.
void to_fcb(std::string_view name, char out[11]);

// Do the FCB forms of a pattern and a name match?
bool fcb_match(const char pattern[11], const char name[11]);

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

// Upper-cases ASCII.
std::string upper(std::string_view s);

}  // namespace host::dos::detail
