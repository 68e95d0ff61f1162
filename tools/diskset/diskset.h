// The disk set shared by the copier (riverer) and the disk-set builder
// (mkdisks): the names on the disks, the rules for 8.3 names and for the
// index's target text, the checked reading of the master index, the copier's
// command tail and the split of the data over the disks. Pure functions over
// bytes and text; docs/disk-set.md describes the layout they implement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/index_record.h"

namespace diskset {

inline constexpr std::uint64_t kDefaultDiskSize = 1457664;
// Data files are REDURID.001 ... REDURID.999, one in the root of each disk.
inline constexpr int kMaxDisks = 999;
// The copier's program name on disk 1, and the installer editions beside it.
inline constexpr char kCopierName[] = "RIVERER.EXE";
inline constexpr char kInstallName[] = "INSTALL.EXE";
inline constexpr char kUpdateName[] = "UPDATE.EXE";

// "REDURID.001" for disk 1; disk must be 1..kMaxDisks.
std::string data_file_name(int disk);

// A plain 8.3 DOS name: 1-8 name characters, optionally a dot and 1-3
// extension characters, letters (either case), digits and DOS punctuation.
// No path separators, no wildcards, not "." or "..".
bool valid_83_name(std::string_view name);
std::string upper(std::string_view text);
// NUL, CON, AUX, PRN, COM1-COM4 and LPT1-LPT3, with any extension, in any
// case: DOS opens the device whatever directory the name is in, so such a
// name can neither be made nor replaced.
bool device_name(std::string_view name);

// The copier's temporary names, "~RV00000.TMP" ... "~RV99999.TMP": a file is
// written under one in its destination directory and renamed when whole.
std::string temp_name(int number);
bool is_temp_name(std::string_view name);

// The index record's target text "SIZES;SUBDIR": SIZES the installation
// sizes (digits 1, 2, 3) that install the file, SUBDIR its directory below
// the installation directory ("" for the directory itself), 8.3 components
// separated by backslashes.
struct Target {
  unsigned sizes = 0;                // bit d set: size d installs the file
  std::vector<std::string> subdirs;  // upper case
};
bool parse_target(std::string_view text, Target& out, std::string& why);
// "12;DATA\CARS" from the size digits and the components.
std::string format_target(std::string_view size_digits, const std::vector<std::string>& subdirs);
// Size digit 0 (the update edition) installs every file.
inline bool target_selected(const Target& t, int size) {
  return size == 0 || ((t.sizes >> size) & 1u) != 0;
}

// One checked index entry.
struct Entry {
  IndexRecord record;  // filename upper-cased
  Target target;
  std::string path;  // "DATA\CARS\CAR01.DAT" relative to the installation directory
};
struct Index {
  IndexHeader header;
  std::vector<Entry> entries;
};
inline constexpr int kStored = 0;
inline constexpr int kImploded = 1;

// Reads a whole index file, judging every field: false with a reason for
// anything the copier cannot install safely.
bool parse_index(std::span<const std::uint8_t> bytes, Index& out, std::string& why);
// The index file of a header name and records (num_files set from them).
std::vector<std::uint8_t> encode_index(std::string_view name,
                                       const std::vector<IndexRecord>& records);

// The copier's command tail "A: C:\GAME -cml1".
struct CommandTail {
  int drive = 0;        // 0 = A
  std::string target;   // as given
  std::string letters;  // switch letters, lower case
  int size = 0;         // 0 update (every file), 1 full, 2 medium, 3 small
};
bool parse_command_tail(std::string_view tail, CommandTail& out, std::string& why);

// The data of a set laid out over disks: each stream in order, contiguous,
// disk 1 holding first_room bytes, every later disk disk_size bytes. A
// stream that starts where a disk is full starts on the next one. A stream
// marked in `aligned` (empty: none) starts at a multiple of kStreamAlignment
// in its data file, the bytes before it zero (the copier then copies it the
// way the host copies a whole file, page for page); where that padding does
// not fit on the disk, the stream starts on the next one.
struct Placement {
  int disk = 1;
  std::uint64_t offset = 0;
};
struct Layout {
  std::vector<Placement> places;          // one per stream
  std::vector<std::uint64_t> disk_bytes;  // data bytes per disk (disk 1 first)
};
constexpr std::uint64_t kStreamAlignment = 4096;
bool plan_layout(const std::vector<std::uint64_t>& stream_sizes, std::uint64_t first_room,
                 std::uint64_t disk_size, Layout& out, std::string& why,
                 const std::vector<bool>& aligned = {});

}  // namespace diskset
