// A read-only reader of FAT12 and FAT16 disk images (floppies from 160K to
// 2.88M, DMF, small hard-disk volumes up to 32 MB). Every value the image
// holds is checked before use: boot sector fields, FAT entries, cluster
// chains (a loop, a cluster past the FAT or a chain that ends early is a
// fault, found in bounded time), directory sizes and the image's own length.
// A fault is reported in the terms a damaged floppy gave DOS.
//
// Pure over its byte source: no DOS state, no critical errors (the DOS world
// turns a Fault into one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::fat {

// What went wrong, as DOS reported a damaged disk.
enum class Fault : int {
  kNone = 0,
  kGeneralFailure,  // the boot sector holds no usable volume
  kSectorNotFound,  // a sector past the end of the image or of the volume
  kDataError,       // a chain that loops, ends before its size, or a bad FAT entry
};

// Where the bytes come from. Reads past the end return fewer bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to `count` bytes from `offset`; returns how many were there.
  virtual std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
};

// An image held in memory (tests, fuzzing). The bytes must outlive it.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) const override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// An image file, read with pread. Owns the descriptor.
class FileSource final : public ByteSource {
 public:
  // nullptr when the file cannot be opened.
  static std::unique_ptr<FileSource> open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count) const override;

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// The layout of a volume, from its boot sector or from the standard floppy
// format its size and media byte name.
struct Geometry {
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint32_t fat_count = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t sectors_per_fat = 0;
  std::uint8_t media = 0;
  bool fat16 = false;
  // Derived.
  std::uint32_t root_sector = 0;  // first sector of the root directory
  std::uint32_t data_sector = 0;  // first sector of cluster 2
  std::uint32_t max_cluster = 0;  // highest cluster number the volume and its FAT both hold
  std::uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
};

// Checks a boot sector's parameter block (`sector` holds at least 512 bytes)
// and fills `out`. False for values no volume can have.
bool parse_boot_sector(const std::uint8_t* sector, Geometry& out);
// The standard floppy format of an image of `image_size` bytes whose FAT
// starts with `media`; false when there is none.
bool standard_format(std::uint64_t image_size, std::uint8_t media, Geometry& out);

// One directory entry.
struct Entry {
  std::string name;  // 8.3 as stored, blanks dropped ("README.TXT", "." , "..")
  std::uint8_t attr = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::uint32_t cluster = 0;  // first cluster (0: none; for ".." the root)
};

// The part of a file's chain walked so far, kept between reads so that the
// chain is walked once however the file is read.
struct FileCursor {
  std::vector<std::uint32_t> chain;  // chain[i]: the file's cluster i
  std::vector<bool> seen;            // clusters on the chain, to find a loop
};

class Image {
 public:
  // Reads the boot sector and the first FAT. On a fault `out` is null.
  static Fault open(std::shared_ptr<const ByteSource> source, std::unique_ptr<Image>& out);

  const Geometry& geometry() const { return geo_; }
  // The volume label: the root's label entry, else none ("").
  const std::string& label() const { return label_; }
  // The entries of the root (`cluster` 0) or of a subdirectory, in disk
  // order, without deleted, long-name and volume-label entries.
  Fault list(std::uint32_t cluster, std::vector<Entry>& out) const;
  // Looks up `name` (8.3, upper case) in a directory.
  Fault find(std::uint32_t dir_cluster, std::string_view name, Entry& out, bool& found) const;
  // Reads up to `count` bytes of `file` from `offset`; `done` is short only
  // at the end of the file. `cursor` speeds up reads in order.
  Fault read(const Entry& file, std::uint32_t offset, void* buffer, std::size_t count,
             std::size_t& done, FileCursor& cursor) const;
  // The FAT entry of a cluster (no checks on the value).
  std::uint32_t fat_entry(std::uint32_t cluster) const;
  // Free clusters in the FAT.
  std::uint32_t free_clusters() const;

 private:
  Image() = default;
  // The next cluster of a chain, or a fault. `end` is set at the chain's end.
  Fault next_cluster(std::uint32_t cluster, std::uint32_t& next, bool& end) const;
  Fault read_sectors(std::uint64_t sector, std::uint32_t count, void* buffer) const;
  // Walks the file's chain up to its cluster `index`.
  Fault chain_to(const Entry& file, std::uint32_t index, FileCursor& cursor) const;
  Fault directory_bytes(std::uint32_t cluster, std::vector<std::uint8_t>& out) const;

  std::shared_ptr<const ByteSource> source_;
  Geometry geo_;
  std::vector<std::uint8_t> fat_;
  std::string label_;
};

// Parses the entries of raw directory bytes (whole 32-byte records).
void parse_directory(const std::uint8_t* data, std::size_t size, std::vector<Entry>& out,
                     std::string* label);

}  // namespace host::fat
