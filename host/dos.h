// The DOS world on the host: drives that are host directories, DOS paths and
// 8.3 names, file handles, find first / find next, directories, free disk
// space, the conventional-memory arena, program execution with captured
// console output, the built-in command interpreter, and the two interrupt
// hooks the kit takes over (console output, int 29h; critical error, int 24h).
//
// Conventions
// - DOS-facing calls return true on success; on failure they return false and
//   last_error() holds the DOS error number (the Error values below).
// - Drive numbers are 0 = A, 1 = B, 2 = C ... 25 = Z. kDefaultDrive (-1) means
//   the current drive wherever a drive is asked for.
// - DOS paths: an optional drive letter and colon, backslashes or slashes,
//   "." and "..", relative to the current directory of the drive. A path ends
//   at its first NUL byte, as an ASCIZ string does. Every component is cut to
//   8.3 the way DOS cuts it ("LONGFILENAME.TEXT" names LONGFILE.TEX) and
//   matched against the host names without regard to case.
// - A path never leaves the host directory of its drive: ".." at the root stays
//   at the root, and a symbolic link whose target lies outside the drive is
//   treated as absent (not listed, not found). A name that exists on the host
//   but is hidden from DOS that way is still never replaced: a rename, copy,
//   create or make-directory onto it fails with kAccessDenied.
// - Only regular files and directories are files for DOS. Opening anything
//   else on the host (a FIFO, a socket, a device node) fails at once with
//   kAccessDenied; the open never blocks (it is made non-blocking and judged
//   by fstat on the opened descriptor).
// - Devices: NUL; CON (console output; opening CON for reading is refused
//   with kAccessDenied and reading a CON handle fails the same way, as the
//   programs take their keys through the BIOS and a line read would wait on
//   the host's input); AUX, PRN, COM1-COM4 and LPT1-LPT3, which have nothing
//   attached and act as NUL (writes are discarded, reads are at their end).
//   A device name is a device with any extension, in any case, in any
//   directory ("C:\SUB\lpt1.dat"), for every call and command: no host file
//   is ever made for it, and make_directory, rename onto it and delete_file
//   of it fail with kAccessDenied.
// - Short forms (LONGFI~1.TEX) are numbered in the sorted order of the host
//   names of their directory, so they name the same host file for as long
//   as the directory does not change.
// - New files and directories get their DOS name, in upper case, as host name.
//
// Drive map (HOSTDOS_DRIVES)
//   "A=/media/set/disk1;C=/home/me/dos/c"   letter=host directory, ';'-separated.
//   "A=/set/disk1|/set/disk2|/set/disk3"     a disk changer: the listed disk
//       folders plus one empty position after the last; an empty element
//       ("A=|/set/disk1") is an empty position too. It starts at the first
//       position; insert_next_disk() moves on, wrapping round.
//   Unset: C is the host working directory (current drive C:, directory \).
//   Malformed (an entry without "LETTER=", a letter twice, an empty element
//   in a plain drive): configure_from_environment() ends the program with
//   kBadDriveMapExitCode and a message on standard error.
//   A drive whose directory is missing, or a changer at an empty position,
//   answers "drive not ready" (21) after asking the critical-error hook.
//   A path that names a regular file ("A=/set/disk1.img|/set/disk2.img") is a
//   raw FAT12/FAT16 sector image (host/fat_image.h): its names, attributes,
//   dates and sizes are the image's own, its volume label is the label entry
//   of its root. It is a write-protected disk: a call that would write to it
//   raises the critical error "write protect" (0) and fails with 19. A damaged
//   image raises the critical error of a damaged floppy at the call that
//   meets the damage, and fails with its DOS error: a boot sector without a
//   usable volume "general failure" (0Ch, 31), a sector past the end of the
//   image or volume "sector not found" (08h, 27), a chain that loops, ends
//   before the file's size or holds a free or bad cluster "data error"
//   (04h, 23). Retry, Ignore, Fail and Abort are answered as for a folder.
//
// Start-up place: HOSTDOS_CWD ("C:\GAME", set for children by exec) when given
// and valid; else the host working directory when it lies inside a mapped
// drive (deepest match wins); else the first mapped drive's root.
//
// Memory (HOSTDOS_MEMORY): the largest free block of conventional memory at
// start, in bytes, or with a K suffix ("600K"); default 600K, at most what fits
// below segment A000h (618,464 bytes). HOSTDOS_UMB: size of the upper-memory
// region served through the XMS driver interface; 0 or unset: no XMS driver.
//
// Child programs (exec) get in their environment:
//   HOSTDOS_DRIVES      the parent's drive map,
//   HOSTDOS_CWD         the parent's current drive and directory,
//   HOSTDOS_DISKSTATE   the disk-changer state file (see below),
//   HOSTDOS_CRITICAL_FD the critical-error channel (see below),
//   HOSTDOS_CMDTAIL     the command tail exactly as given,
//   HOSTDOS_VIDEO=none  their console is the parent's capture pipe.
// Their argv is the host path followed by the tail split at blanks. Standard
// output and standard error are one pipe read by the parent; standard input is
// a socket pair the parent feeds with the keys it does not consume itself.
//
// Disk-changer state file (HOSTDOS_DISKSTATE): which disk each changer
// drive holds (host/disk_state.h gives its form and rules), rewritten whole
// (a new file, renamed over it) on every change and read before every access
// to a changer drive, so a parent and its child always see the same disk.
// The process that created it (the one that found no HOSTDOS_DISKSTATE)
// makes it exclusively, mode 0600, under a name of its own in $TMPDIR
// ("hostdos-disks-XXXXXX"), first removing the state files there whose
// owner has ended, and removes it at reset(), at exit, and when a signal
// ends it (host/ending_signals.h: the signal then goes on to the action in
// force before, so a front end's own restore still runs; a signal ignored at
// start stays ignored). A file the kit did not make is never read or
// replaced.
//
// Critical-error channel (HOSTDOS_CRITICAL_FD=<fd>): a stream socket shared
// with the parent. A child with no critical-error hook of its own sends one
// request line "CRITICAL <drive> <code> <flags>\n" (decimal numbers, the
// int 24h inputs below) and blocks until the parent answers with one line
// "<answer>\n" (0 ignore, 1 retry, 2 abort, 3 fail). The parent runs its own
// critical-error hook for the request (no hook: answer 3, fail) while it waits
// for the child. A broken channel counts as the answer fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings.h"

namespace host::dos {

namespace detail {
class DirectoryListing;
}  // namespace detail

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kArenaTrashed = 7,  // a memory control block was overwritten
  kNotEnoughMemory = 8,
  kInvalidBlock = 9,  // not a block of the arena
  kBadFormat = 11,    // not a program that can be run
  kInvalidAccess = 12,
  kInvalidData = 13,
  kInvalidDrive = 15,
  kRemoveCurrentDirectory = 16,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kDriveNotReady = 21,
  kDataError = 23,  // CRC error
  kSectorNotFound = 27,
  kSeekError = 25,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kFileExists = 80,
  kCannotMake = 82,
};

// The error of the last failed call (not cleared by successful calls).
int last_error();
void set_last_error(int error);

// ---------------------------------------------------------------------------
// Interrupt hooks
// ---------------------------------------------------------------------------

// Console output (int 29h): every character written to the console device.
using ConsoleOutputHook = void (*)(std::uint8_t c);
// Installs `hook` (nullptr: the host's standard output) and returns the one in
// force before, like get/set interrupt vector.
ConsoleOutputHook set_console_output_hook(ConsoleOutputHook hook);
ConsoleOutputHook console_output_hook();
// Writes to the console device: to the hook when one is installed, else
// straight (unbuffered) to the host's standard output.
void console_out(std::uint8_t c);
void console_write(std::string_view text);

// Critical error (int 24h). Inputs as DOS gives them to the handler.
inline constexpr std::uint8_t kCriticalWrite = 0x01;          // AH bit 0: writing
inline constexpr std::uint8_t kCriticalFailAllowed = 0x08;    // AH bit 3
inline constexpr std::uint8_t kCriticalRetryAllowed = 0x10;   // AH bit 4
inline constexpr std::uint8_t kCriticalIgnoreAllowed = 0x20;  // AH bit 5
// Critical error codes (low byte of DI).
inline constexpr int kCriticalWriteProtect = 0x00;
inline constexpr int kCriticalNotReady = 0x02;
inline constexpr int kCriticalDataError = 0x04;
inline constexpr int kCriticalSectorNotFound = 0x08;
inline constexpr int kCriticalReadFault = 0x0B;
inline constexpr int kCriticalWriteFault = 0x0A;
inline constexpr int kCriticalGeneral = 0x0C;

struct CriticalError {
  int drive = 0;           // 0 = A
  int code = 0;            // critical error code (kCriticalNotReady ...)
  std::uint8_t flags = 0;  // kCriticalWrite | allowed answers
};
enum class CriticalAnswer : int { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };
using CriticalErrorHook = CriticalAnswer (*)(const CriticalError& error);
// Installs `hook` (nullptr: none; a child of ours then asks its parent, others
// fail the call) and returns the one in force before.
CriticalErrorHook set_critical_error_hook(CriticalErrorHook hook);
CriticalErrorHook critical_error_hook();
// Raises a critical error and returns the answer: the hook's, the parent's
// (child of ours without a hook), else kFail. An answer DOS would not allow
// (not in the flags) becomes kFail. A disk call that gets kIgnore or kFail
// fails with its DOS error (a file operation cannot go on as if it worked);
// kRetry tries again; kAbort ends the program (see set_abort_handler).
CriticalAnswer raise_critical_error(const CriticalError& error);
// What kAbort does: the handler is called (a front end restores the display
// and ends the program); if there is none, or it returns, the program ends
// with std::exit(kCriticalAbortExitCode). Returns the previous handler.
inline constexpr int kCriticalAbortExitCode = 2;
using AbortHandler = void (*)();
AbortHandler set_abort_handler(AbortHandler handler);

// ---------------------------------------------------------------------------
// Drives, current drive and directory, paths
// ---------------------------------------------------------------------------

inline constexpr int kDefaultDrive = -1;
inline constexpr int kDriveCount = 26;

// Replaces the drive map with `map` (HOSTDOS_DRIVES form). Host directories
// are taken as given (they need not exist yet). Returns false (kInvalidDrive)
// and keeps the old map when the map is malformed. The current drive becomes
// the first mapped drive at its root; current directories are reset.
bool configure_drives(std::string_view map);
bool configure_drives(const settings::DriveMap& map);
// The map in HOSTDOS_DRIVES form (what a child gets).
std::string drive_map_text();
// Loads the settings (host/settings.h: a line on standard error for each one
// not taken) and applies HOSTDOS_DRIVES (default "C=<host working directory>"),
// HOSTDOS_CWD, HOSTDOS_FREE, HOSTDOS_MEMORY, HOSTDOS_UMB, HOSTDOS_DISKSTATE,
// HOSTDOS_CRITICAL_FD and HOSTDOS_PATH, and sets the start-up drive and
// directory. Returns false when a setting was not taken (its default is used), except for
// a malformed HOSTDOS_DRIVES: the program must not run on drives nobody
// asked for, so that ends it before it starts, with the setting, its value
// and the expected form on standard error and exit status
// kBadDriveMapExitCode.
inline constexpr int kBadDriveMapExitCode = 78;
bool configure_from_environment();

// Is the letter mapped? (Does not look at the disk.)
bool drive_valid(int drive);
// Is there a disk: the mapped directory or image file (current changer
// position) exists. Raises nothing.
bool drive_ready(int drive);
// The host directory of the drive's current disk (empty for an empty position).
std::string drive_root(int drive);

// Service 19h / 0Eh.
int current_drive();
bool set_current_drive(int drive);  // kInvalidDrive when not mapped

// Service 47h: the current directory of `drive` without drive and leading
// backslash ("GAME\DATA"; "" at the root), upper case.
bool current_directory(int drive, std::string& out);
// The longest directory DOS keeps, as service 47h gives it (its 64-byte
// buffer holds the terminating zero too). A directory beyond it cannot be
// made or made current, and a file in one cannot be opened or created: those
// calls fail with kPathNotFound.
inline constexpr std::size_t kMaxDirectoryChars = 63;
// Services 3Bh, 39h, 3Ah. A host directory the user may not read is refused
// (kPathNotFound), as an unreadable directory was.
bool change_directory(std::string_view path);
bool make_directory(std::string_view path);
bool remove_directory(
    std::string_view path);  // kRemoveCurrentDirectory, kAccessDenied when not empty

// Service 60h: "C:\DIR\FILE.EXT", upper case, "." and ".." folded, components
// cut to 8.3. Needs a valid drive, not an existing file. Fails with
// kPathNotFound for characters DOS does not allow in names or a result longer
// than 127 characters.
bool full_path(std::string_view path, std::string& out);

// The host path of an existing file or directory named by a DOS path (raises
// the critical error for an empty drive).
bool host_path(std::string_view dos_path, std::string& out);
// A host path (absolute or relative to the host working directory) expressed
// as a DOS path when it lies inside a mapped drive's current disk, e.g.
// argv[0] -> "C:\INSTALL\INSTALL.EXE" (names in their listed 8.3 form).
std::optional<std::string> dos_path_of_host(std::string_view host_path);

// Service 36h: free space in the DOS cluster form, from the host file system.
// bytes_per_sector is 512; sectors_per_cluster is the smallest power of two
// (up to 64) that brings total_clusters within 65,535; both cluster counts
// are clamped to 65,535 (so the free bytes always fit a signed 32-bit value).
struct DiskFree {
  std::uint16_t sectors_per_cluster = 0;
  std::uint16_t available_clusters = 0;
  std::uint16_t bytes_per_sector = 0;
  std::uint16_t total_clusters = 0;
};
//
// The cluster form holds at most 65,535 clusters of 32 KiB, so like DOS on a
// large drive the answer tops out just under 2 GiB (2,147,450,880 bytes);
// the product avail x sectors x bytes always fits a signed 32-bit value.
// A drive with a simulated free space (set_simulated_free, HOSTDOS_FREE)
// answers that figure instead, in the cluster size of a drive that size:
// the smallest cluster (512 bytes upwards) that counts it in 65,535
// clusters, the bytes rounded down to whole clusters. Its total is never
// below its free space.
bool disk_free(int drive, DiskFree& out);
// Makes `drive` report `bytes` free (capped as above); a negative value gives
// the host's answer back.
void set_simulated_free(int drive, long long bytes);
// Parses the HOSTDOS_FREE form "C=5000000;D=0" (letter=bytes, ';'-separated)
// and applies it. False (nothing applied) when malformed.
bool configure_simulated_free(std::string_view setting);

// The disk changer. Positions count from 0; the last position of a changer
// is empty. A plain drive has one position.
bool insert_next_disk(int drive);  // kInvalidDrive when not mapped
bool set_disk_position(int drive, int position);
int disk_position(int drive);   // -1 when not mapped
int disk_positions(int drive);  // 0 when not mapped
// The first drive with more than one position (the one F12 changes), -1 for none.
int first_changer_drive();

// The DOS PATH used by exec and the command interpreter (';'-separated DOS
// directories). Default: HOSTDOS_PATH, else the host PATH's directories that
// lie inside mapped drives.
void set_dos_path(std::string_view path);
std::string dos_path();

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// Attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

using Handle = int;
// Handles 0-4 are the standard devices (0 input, 1 output and 2 error go to
// the console, 3 and 4 accept and discard); files get 5 up to kMaxHandles-1.
inline constexpr Handle kStdIn = 0;
inline constexpr Handle kStdOut = 1;
inline constexpr Handle kStdErr = 2;
inline constexpr int kMaxHandles = 20;

enum class Access : int { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekOrigin : int { kStart = 0, kCurrent = 1, kEnd = 2 };

// Service 3Dh. kFileNotFound, kPathNotFound, kAccessDenied (a directory, or a
// read-only file opened for writing), kTooManyOpenFiles, kDriveNotReady.
bool open(std::string_view path, Access access, Handle& handle);
// Service 3Ch: creates or truncates, read/write access. kAccessDenied when the
// name is a directory or a read-only file. The file gets the archive bit
// besides `attributes`, as DOS gives it to every file it makes (so do COPY
// and output redirection).
bool create(std::string_view path, std::uint8_t attributes, Handle& handle);
// Service 5Bh: like create, but kFileExists when the name exists.
bool create_new(std::string_view path, std::uint8_t attributes, Handle& handle);
// Service 3Eh. A file closes with the last handle that holds it; a standard
// handle (0-4) is its device again after it is closed.
bool close(Handle handle);
// Services 45h and 46h: another handle for the same open file (`copy`, the
// lowest free one), or `copy` made a handle for it, closing what `copy`
// held. The handles share the file's position and access, as DOS's shared
// one file table entry.
bool duplicate_handle(Handle handle, Handle& copy);
bool force_duplicate_handle(Handle handle, Handle copy);
// Service 3Fh: done < count only at the end of the file.
bool read(Handle handle, void* buffer, std::size_t count, std::size_t& done);
// Service 40h: count 0 cuts the file at the current position. done < count
// when the disk is full (no error, as DOS reports it).
bool write(Handle handle, const void* buffer, std::size_t count, std::size_t& done);
// Service 42h: the new position from the start. A position before the start
// fails with kSeekError.
bool seek(Handle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position);
bool file_size(Handle handle, std::uint32_t& size);
// Copies `count` bytes from the position of `from` to the position of `to`,
// as read and write would (both positions advance), but inside the host
// kernel where both are plain files. done < count at the end of `from` or
// when the disk is full. Not a DOS service: the copier's fast path.
bool copy_data(Handle from, Handle to, std::size_t count, std::size_t& done);
// Service 57h: DOS time ((h << 11) | (m << 5) | s / 2) and date
// (((y - 1980) << 9) | (m << 5) | d), local time.
bool file_time(Handle handle, std::uint16_t& time, std::uint16_t& date);
bool set_file_time(Handle handle, std::uint16_t time, std::uint16_t date);
// Services 41h, 56h (same drive only: kNotSameDevice; target exists: kAccessDenied).
bool delete_file(std::string_view path);
bool rename(std::string_view from, std::string_view to);
// Service 43h. Read-only is the host's write permission; directories carry
// kAttrDirectory, files kAttrArchive unless it was cleared; hidden, system
// and a cleared archive bit are kept in an extended attribute where the host
// file system has them (else kAccessDenied when asked to set them).
bool get_attributes(std::string_view path, std::uint8_t& attributes);
bool set_attributes(std::string_view path, std::uint8_t attributes);

// A file read and written in text mode, as the run-time library's stream
// functions do: CR LF reads as LF, Ctrl-Z (1Ah) ends the text, LF writes as
// CR LF. A lone CR is kept.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;

  // "r" (open for reading), "w" (create), "a" (open for writing at the end,
  // created when missing). DOS error in last_error() on failure.
  bool open(std::string_view path, const char* mode);
  bool is_open() const { return handle_ >= 0; }
  // Like fgets: up to size - 1 characters, up to and including the LF,
  // always zero-terminated; false at the end of the text (nothing read) or on
  // a read error.
  bool gets(char* buffer, std::size_t size);
  // The next character, or -1 at the end of the text.
  int getc();
  // Writes `text`, each LF as CR LF.
  bool puts(std::string_view text);
  bool close();
  Handle handle() const { return handle_; }

 private:
  bool fill();
  Handle handle_ = -1;
  bool eof_ = false;
  bool error_ = false;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  unsigned char buf_[512] = {};
};

// ---------------------------------------------------------------------------
// Find first / find next (services 4Eh / 4Fh)
// ---------------------------------------------------------------------------

// The result as the disk transfer area holds it, plus the search state DOS
// keeps in the DTA's reserved bytes.
struct FindRecord {
  std::uint8_t attr = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  char name[13] = {};  // 8.3, upper case, zero-terminated

  // Search state (private to find_next).
  int search_drive = -1;
  bool search_at_root = false;
  char search_pattern[11] = {};  // FCB form
  std::uint8_t search_attr = 0;
  std::size_t search_next = 0;
  std::shared_ptr<const detail::DirectoryListing> search_listing;  // as read by find_first
};
// Wildcards * and ? in the last component, matched the DOS way on the 8.3
// name ("*" alone matches names without extension, "*.*" everything).
// Normal files always match; hidden, system and directory entries only when
// their bit is in `attributes`; an `attributes` of exactly kAttrVolume finds
// the volume label (the root folder's name) and nothing else. Subdirectories
// list "." and ".." like DOS. Host names that are not 8.3 names are listed by
// a stable short form (first six name characters, "~", a number, the first
// three extension characters); host names beginning with '.' are left out.
// kPathNotFound for a bad directory, kNoMoreFiles for no match.
bool find_first(std::string_view pattern, std::uint8_t attributes, FindRecord& record);
bool find_next(FindRecord& record);

// The DOS (8.3, upper case) name of a host name in a listing, "" when it has
// none by itself (it then gets a short form from its directory). Pure.
std::string dos_name_of(std::string_view host_name);
// Does an 8.3 name match a DOS wildcard pattern ("*.TXT", "A?C")? Pure.
bool wildcard_match(std::string_view pattern, std::string_view name);

// ---------------------------------------------------------------------------
// Conventional memory (services 48h, 49h, 4Ah, 62h) and upper memory (XMS)
// ---------------------------------------------------------------------------
//
// A simulated real-mode arena: a chain of memory control blocks (one
// paragraph each: 'M' or 'Z', owner word, size word in paragraphs) ending
// below segment A000h. It holds the program's own block (the PSP's, 32 KiB)
// followed by the free memory; blocks are handed out first fit.

// Configures the arena: `free_bytes` is the largest free block at start
// (rounded down to paragraphs, clamped to what fits); `umb_bytes` the upper
// memory region (0: no XMS driver). Frees every block.
void configure_memory(std::uint32_t free_bytes, std::uint32_t umb_bytes = 0);
// Parses "614400", "600K", "600k". nullopt when malformed.
using settings::parse_memory_size;
inline constexpr std::uint32_t kDefaultFreeMemory = settings::kDefaultMemory;

// Service 48h: on failure (kNotEnoughMemory, kArenaTrashed) `largest` holds
// the largest free block in paragraphs.
bool allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);
// Service 49h: kInvalidBlock when `segment` does not start an allocated block.
bool free_block(std::uint16_t segment);
// Service 4Ah: grows into the following free block or shrinks; on failure
// `largest` holds the most this block could have.
bool resize_block(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest);
// The 48h failure answer with BX = FFFFh: the largest free block in paragraphs.
std::uint16_t largest_free_block();
// Service 62h: the program's own block; its control block (size at offset 3)
// is the paragraph before it.
std::uint16_t psp_segment();
// Memory at segment:0000 of the arena or the upper region (through its end);
// nullptr for segments outside both.
std::uint8_t* segment_pointer(std::uint16_t segment);
// The segment of a pointer returned by segment_pointer (paragraph-aligned);
// false for other pointers.
bool pointer_segment(const void* pointer, std::uint16_t& segment);

// The XMS driver's upper memory blocks, at segments from C800h upwards.
bool xms_present();
// Function 10h: on failure `largest` holds the largest free UMB (0 for none).
bool umb_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);
// Function 11h.
bool umb_free(std::uint16_t segment);
std::uint16_t umb_largest_free();

// ---------------------------------------------------------------------------
// Program execution (service 4Bh / 4Dh)
// ---------------------------------------------------------------------------

// Finds the host executable for a DOS program name: a name with a drive or
// directory is looked up only there; a bare name in the current directory and
// then along the DOS PATH. "RIVERER.EXE" matches the host files RIVERER.EXE,
// riverer.exe or riverer (any case); a name without extension tries .COM,
// .EXE and the bare host name. Only executable regular files count.
bool find_program(std::string_view name, std::string& host_path);
// Runs the program with `tail` as its command tail and waits for it. Its
// console output is passed byte by byte to console_out() (so to the console
// output hook) while the front end keeps being polled; keys waiting in the
// BIOS queue that no hook took go to the child's input (a key with a
// character as that byte, others as 00h and the scan code). `exit_code` is
// the child's return code (0-255). kFileNotFound when no program is found,
// kBadFormat when it cannot be started. Never uses a host shell. While the
// program only waits for the child, its time is the child's real time (on
// the virtual clock too: host::pass_child_time) and a scripted user waits for
// the program to ask for input (host/frontend/headless.h); a child that reads
// its input with nothing there tells the program, which then waits for the
// machine's input as at its own key read.
bool exec(std::string_view program, std::string_view tail, int& exit_code);
// exec() for a program named by its host path rather than found by the DOS
// rules: one of the kit's own programs that cannot start where the DOS
// program would be (inside a disk image). The same DOS world, console, keys
// and critical errors.
bool exec_host(const std::string& host_program, std::string_view tail, int& exit_code);
// The first of `names` that is a program in the folder of this process's own
// program file (the kit's bin), as a host path; kFileNotFound when none is.
bool find_beside_self(std::initializer_list<std::string_view> names, std::string& host_path);
// Is the drive's current disk a disk image file (where no program can start)?
bool drive_is_image(int drive);
// Service 4Dh: the last child's return code in the low byte and its
// termination type in the high byte (0 normal, 1 ended by a signal, 2 ended by
// a critical-error abort).
int last_exit_code();

// ---------------------------------------------------------------------------
// The command interpreter
// ---------------------------------------------------------------------------
//
// Runs one command line as the DOS command interpreter does, without any
// host shell. Understands COPY (wildcards, to a file or directory, several
// sources to one file are joined, /A /B /V /Y accepted), DEL/ERASE, REN/RENAME,
// MD/MKDIR, RD/RMDIR, CD/CHDIR, TYPE, ECHO, a drive change ("A:"), and program
// names found by find_program. Output redirection "> file", ">> file" and
// ">NUL" (any case, with or without blanks) sends the command's messages
// there; "< file" is accepted. Returns 0 on success, non-zero on failure
// ("Bad command or file name" for unknown commands, result 1).
int run_command(std::string_view line);

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

// Back to a fresh machine: no drives, no hooks, all handles closed, default
// memory, no XMS, no parent channel, state file removed.
void reset();

}  // namespace host::dos
