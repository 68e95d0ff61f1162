// The disks of the DOS world behind one interface, and the open files behind
// its handles. A DOS call parses its path, asks the drive for the disk it
// holds now (its changer position) and then calls that disk: a folder disk
// (host/dos_folder_disk.cpp, a host directory with its names kept per
// directory) or an image disk (host/dos_image_disk.cpp, a FAT image file,
// read-only). A handle holds an open file that knows its own back end: a
// host file, a file on an image, or a device. Not for use outside host/dos*.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"

namespace host::dos::detail {

// What a handle reads and writes. Duplicated handles share one object, as
// DOS's handles shared one system file table entry: the position and the
// access are the file's, not the handle's.
class OpenFile {
 public:
  OpenFile(Access access, int drive) : access_(access), drive_(drive) {}
  virtual ~OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Access access() const { return access_; }
  int drive() const { return drive_; }

  // Each fails with the DOS error set (fail()).
  // done < count only at the end of the file.
  virtual bool read(void* buffer, std::size_t count, std::size_t& done) = 0;
  // count 0 cuts the file at the position; done < count when the disk is full.
  virtual bool write(const void* buffer, std::size_t count, std::size_t& done) = 0;
  virtual bool seek(std::int32_t offset, SeekOrigin origin, std::uint32_t& position) = 0;
  virtual bool size(std::uint32_t& size) = 0;
  virtual bool time(std::uint16_t& time, std::uint16_t& date) = 0;
  virtual bool set_time(std::uint16_t time, std::uint16_t date) = 0;
  // The host descriptor of a host file (for the kernel's copy); -1 else.
  virtual int host_descriptor() const { return -1; }

 private:
  Access access_;
  int drive_;
};

// The devices: the five standard handles and the named devices.
enum class DeviceInput {
  kAtEnd,      // nothing to read (NUL, the ports)
  kHostInput,  // the host's standard input (a child's keys)
  kRefused,    // CON by name: a line read would wait on the host's input
};
enum class DeviceOutput { kDiscard, kConsole };
std::shared_ptr<OpenFile> make_device_file(Access access, int drive, DeviceInput input,
                                           DeviceOutput output);

// The new position of a seek from `base`; kSeekError before the start or
// past what the 32-bit position holds.
bool seek_target(long long base, std::int32_t offset, std::uint32_t& target);

// One entry as find first / find next report it.
struct FoundEntry {
  std::uint8_t attr = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

// A directory as find first read it; find_next walks it by index.
class DirectoryListing {
 public:
  virtual ~DirectoryListing() = default;
  virtual std::size_t count() const = 0;
  // The DOS name of entry `i`.
  virtual const std::string& name(std::size_t i) const = 0;
  // What entry `i` is now; false when it is to be passed over (gone, or not
  // a file or a directory).
  virtual bool describe(std::size_t i, FoundEntry& out) const = 0;
};

// A disk in a drive. The paths it is given are resolved on it (`r.disk` is
// this disk); each call fails with the DOS error set. Calls that change the
// disk are made only after ensure_ready() allowed the write.
class Disk {
 public:
  virtual ~Disk() = default;

  // Does the disk still stand for its host path, now of stat `st`? (A
  // folder disk follows its root's real path; an image disk holds while the
  // file is the same file, size and time.)
  virtual bool still_holds(const struct stat& st) = 0;
  // What keeps the disk from being used, as a DOS error (0: nothing): a
  // damaged image, or kWriteProtect for a write to a read-only disk.
  virtual int refusal(bool writing) const = 0;
  // Can a program stored on the disk be started (is it a host file)?
  virtual bool holds_programs() const = 0;

  // Fills `out` for `out.dos`: every directory on the way must exist
  // (kPathNotFound), the last component may be missing (exists false).
  virtual bool resolve(Resolved& out) = 0;
  // May the user list and enter the resolved directory?
  virtual bool enterable(const Resolved& dir) = 0;
  // The attribute byte of an existing entry; false (no error set) when it
  // cannot be read.
  virtual bool attributes(const Resolved& r, std::uint8_t& out) = 0;
  virtual bool set_attributes(const Resolved& r, std::uint8_t attributes) = 0;

  // An existing file, for `access`.
  virtual bool open(const Resolved& r, Access access, std::shared_ptr<OpenFile>& file) = 0;
  // Makes the file new or cuts an existing one; read/write access.
  virtual bool create(const Resolved& r, std::uint8_t attributes,
                      std::shared_ptr<OpenFile>& file) = 0;
  virtual bool remove(const Resolved& r) = 0;
  // `to` does not exist and lies on this disk.
  virtual bool rename(const Resolved& from, const Resolved& to) = 0;
  virtual bool make_directory(const Resolved& r) = 0;
  virtual bool remove_directory(const Resolved& r) = 0;

  // The entries of an existing directory, "." and ".." included below the
  // root.
  virtual bool list(const Resolved& dir, std::shared_ptr<const DirectoryListing>& out) = 0;
  // The volume label, up to 11 characters without a dot ("" for none),
  // and its date and time.
  virtual std::string volume_label(std::uint16_t& time, std::uint16_t& date) = 0;
  virtual bool free_space(int drive, DiskFree& out) = 0;

  // The host path of an existing entry; false (no error set) on a disk
  // whose files are no host files.
  virtual bool host_path(const Resolved& r, std::string& out) = 0;
  // The real host directory of the disk's root; "" for a disk that is no
  // host directory.
  virtual std::string host_root() = 0;
  // The DOS names of the components of `host_relative` (a path below
  // host_root(), '/'-separated) as listed; a last component that does not
  // exist gets its own 8.3 name. False when one has no DOS name.
  virtual bool dos_names_of(const std::string& host_relative, std::vector<std::string>& out) = 0;
};

// The disk in the drive now (its changer position); null for an empty
// position or a missing root. Disks are kept while their host directory or
// image file stays the same, with what they know (names, a mounted image).
std::shared_ptr<Disk> current_disk(int drive);
// Forgets every kept disk.
void forget_disks();

// The two kinds, made by current_disk() for a host directory and for a
// regular file.
std::shared_ptr<Disk> make_folder_disk(const std::string& root, const struct stat& root_stat);
std::shared_ptr<Disk> make_image_disk(const std::string& path, const struct stat& file_stat);

}  // namespace host::dos::detail
