// The FAT image reader: boot sector, FAT, directories and cluster chains, each
// value checked against the volume before it is used.
#include "host/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec/byte_order.h"
#include "host/dos_names.h"
#include "host/fat_formats.h"

namespace host::fat {

namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint32_t kMaxFat12Clusters = 4084;
constexpr std::uint32_t kMaxFat16Clusters = 65524;
// DOS keeps at most 65,536 entries in a directory.
constexpr std::size_t kMaxDirectoryBytes = 65536 * kEntryBytes;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrLongName = 0x0F;

using codec::get_le16;
using codec::get_le32;
bool power_of_two(std::uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}
bool valid_media(std::uint8_t m) {
  return m == 0xF0 || m >= 0xF8;
}

// Fills the derived fields; false when the layout leaves no room for data or
// needs FAT32.
bool derive(Geometry& g) {
  std::uint64_t root_bytes = static_cast<std::uint64_t>(g.root_entries) * kEntryBytes;
  std::uint64_t root_sectors = (root_bytes + g.bytes_per_sector - 1) / g.bytes_per_sector;
  std::uint64_t root =
      g.reserved_sectors + static_cast<std::uint64_t>(g.fat_count) * g.sectors_per_fat;
  std::uint64_t data = root + root_sectors;
  if (data >= g.total_sectors) return false;
  std::uint64_t clusters = (g.total_sectors - data) / g.sectors_per_cluster;
  if (clusters == 0 || clusters > kMaxFat16Clusters) return false;
  g.fat16 = clusters > kMaxFat12Clusters;
  std::uint64_t fat_bits = static_cast<std::uint64_t>(g.sectors_per_fat) * g.bytes_per_sector * 8;
  std::uint64_t fat_entries = fat_bits / (g.fat16 ? 16 : 12);
  if (fat_entries < 3) return false;
  g.root_sector = static_cast<std::uint32_t>(root);
  g.data_sector = static_cast<std::uint32_t>(data);
  g.max_cluster =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters + 1, fat_entries - 1));
  return true;
}

}  // namespace

std::size_t MemorySource::read_at(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (offset >= size_) return 0;
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() {
  ::close(fd_);
}

std::size_t FileSource::read_at(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (offset >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool parse_boot_sector(const std::uint8_t* s, Geometry& out) {
  Geometry g;
  g.bytes_per_sector = get_le16(s + 11);
  g.sectors_per_cluster = s[13];
  g.reserved_sectors = get_le16(s + 14);
  g.fat_count = s[16];
  g.root_entries = get_le16(s + 17);
  g.total_sectors = get_le16(s + 19) != 0 ? get_le16(s + 19) : get_le32(s + 32);
  g.media = s[21];
  g.sectors_per_fat = get_le16(s + 22);
  if (!power_of_two(g.bytes_per_sector) || g.bytes_per_sector < 128 || g.bytes_per_sector > 4096)
    return false;
  if (!power_of_two(g.sectors_per_cluster) || g.cluster_bytes() > 65536) return false;
  if (g.reserved_sectors == 0 || g.fat_count == 0 || g.fat_count > 4) return false;
  if (g.root_entries == 0 || g.sectors_per_fat == 0 || g.total_sectors == 0) return false;
  if (!valid_media(g.media)) return false;
  if (!derive(g)) return false;
  out = g;
  return true;
}

bool standard_format(std::uint64_t image_size, std::uint8_t media, Geometry& out) {
  for (const FloppyFormat& f : kFloppyFormats) {
    if (image_size != static_cast<std::uint64_t>(f.total_sectors) * 512 || media != f.media)
      continue;
    Geometry g;
    g.bytes_per_sector = 512;
    g.sectors_per_cluster = f.sectors_per_cluster;
    g.reserved_sectors = 1;
    g.fat_count = 2;
    g.root_entries = f.root_entries;
    g.total_sectors = f.total_sectors;
    g.media = f.media;
    g.sectors_per_fat = f.sectors_per_fat;
    if (!derive(g)) return false;
    out = g;
    return true;
  }
  return false;
}

void parse_directory(const std::uint8_t* data, std::size_t size, std::vector<Entry>& out,
                     std::string* label) {
  for (std::size_t off = 0; off + kEntryBytes <= size; off += kEntryBytes) {
    const std::uint8_t* e = data + off;
    if (e[0] == 0x00) break;  // nothing is used after this entry
    if (e[0] == 0xE5) continue;
    std::uint8_t attr = e[11];
    if (attr == kAttrLongName) continue;
    auto field = [&](int from, int width) {
      std::string s(reinterpret_cast<const char*>(e + from), static_cast<std::size_t>(width));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    if (attr & kAttrVolume) {
      if (label && label->empty()) *label = field(0, 11);
      continue;
    }
    // A name DOS would never have written is a damaged entry: skipped, as
    // the rest of the directory still reads.
    bool damaged = false;
    for (std::size_t i = 0; i < 11; ++i) {
      if (i == 0 && e[0] == 0x05) continue;  // stands for a leading E5h
      damaged = damaged || dos::names::forbidden_in_entry(e[i]);
    }
    if (damaged) continue;
    Entry entry;
    entry.name = field(0, 8);
    if (entry.name.empty()) continue;
    if (static_cast<std::uint8_t>(entry.name[0]) == 0x05) entry.name[0] = static_cast<char>(0xE5);
    std::string ext = field(8, 3);
    if (!ext.empty()) entry.name += "." + ext;
    entry.attr = attr;
    entry.time = get_le16(e + 22);
    entry.date = get_le16(e + 24);
    entry.cluster = get_le16(e + 26);
    entry.size = get_le32(e + 28);
    out.push_back(std::move(entry));
  }
}

Fault Image::open(std::shared_ptr<const ByteSource> source, std::unique_ptr<Image>& out) {
  out.reset();
  std::uint8_t boot[512];
  if (source->read_at(0, boot, sizeof boot) != sizeof boot) return Fault::kSectorNotFound;
  Geometry g;
  bool claims_parameters = boot[0] == 0xE9 || boot[0] == 0xEB;
  if (!parse_boot_sector(boot, g)) {
    // Without a jump there is no parameter block: DOS went by the media byte
    // that starts the FAT, which follows the boot sector on every standard
    // floppy.
    std::uint8_t fat_head[3] = {};
    if (claims_parameters || source->read_at(512, fat_head, 3) != 3 || fat_head[1] != 0xFF ||
        fat_head[2] != 0xFF || !standard_format(source->size(), fat_head[0], g)) {
      return Fault::kGeneralFailure;
    }
  }
  std::unique_ptr<Image> image(new Image());
  image->source_ = std::move(source);
  image->geo_ = g;
  std::size_t entries = static_cast<std::size_t>(g.max_cluster) + 1;
  std::size_t fat_bytes = g.fat16 ? entries * 2 : (entries * 3 + 1) / 2;
  image->fat_.resize(fat_bytes);
  std::uint64_t fat_offset = static_cast<std::uint64_t>(g.reserved_sectors) * g.bytes_per_sector;
  if (image->source_->read_at(fat_offset, image->fat_.data(), fat_bytes) != fat_bytes)
    return Fault::kSectorNotFound;
  std::vector<std::uint8_t> root;
  if (image->directory_bytes(0, root) == Fault::kNone) {
    std::vector<Entry> ignored;
    parse_directory(root.data(), root.size(), ignored, &image->label_);
  }
  out = std::move(image);
  return Fault::kNone;
}

std::uint32_t Image::fat_entry(std::uint32_t cluster) const {
  if (geo_.fat16) {
    std::size_t at = static_cast<std::size_t>(cluster) * 2;
    return at + 1 < fat_.size() ? get_le16(&fat_[at]) : 0;
  }
  std::size_t at = static_cast<std::size_t>(cluster) * 3 / 2;
  if (at + 1 >= fat_.size()) return 0;
  std::uint32_t v = get_le16(&fat_[at]);
  return (cluster & 1) ? v >> 4 : v & 0x0FFF;
}

std::uint32_t Image::free_clusters() const {
  std::uint32_t n = 0;
  for (std::uint32_t c = 2; c <= geo_.max_cluster; ++c) n += fat_entry(c) == 0;
  return n;
}

Fault Image::next_cluster(std::uint32_t cluster, std::uint32_t& next, bool& end) const {
  end = false;
  if (cluster < 2 || cluster > geo_.max_cluster) return Fault::kSectorNotFound;
  std::uint32_t v = fat_entry(cluster);
  std::uint32_t end_mark = geo_.fat16 ? 0xFFF8 : 0xFF8;
  std::uint32_t bad_mark = geo_.fat16 ? 0xFFF7 : 0xFF7;
  if (v >= end_mark) {
    end = true;
    return Fault::kNone;
  }
  if (v == bad_mark || v < 2)
    return Fault::kDataError;  // a bad, free or reserved cluster inside a chain
  if (v > geo_.max_cluster) return Fault::kSectorNotFound;  // past the FAT
  next = v;
  return Fault::kNone;
}

Fault Image::read_sectors(std::uint64_t sector, std::uint32_t count, void* buffer) const {
  if (sector + count > geo_.total_sectors) return Fault::kSectorNotFound;
  std::size_t bytes = static_cast<std::size_t>(count) * geo_.bytes_per_sector;
  if (source_->read_at(sector * geo_.bytes_per_sector, buffer, bytes) != bytes)
    return Fault::kSectorNotFound;
  return Fault::kNone;
}

Fault Image::directory_bytes(std::uint32_t cluster, std::vector<std::uint8_t>& out) const {
  out.clear();
  if (cluster == 0) {
    std::uint32_t sectors = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(geo_.root_entries) * kEntryBytes + geo_.bytes_per_sector - 1) /
        geo_.bytes_per_sector);
    out.resize(static_cast<std::size_t>(sectors) * geo_.bytes_per_sector);
    return read_sectors(geo_.root_sector, sectors, out.data());
  }
  std::vector<bool> seen(static_cast<std::size_t>(geo_.max_cluster) + 1);
  const std::uint32_t cb = geo_.cluster_bytes();
  while (true) {
    if (cluster < 2 || cluster > geo_.max_cluster) return Fault::kSectorNotFound;
    if (seen[cluster]) return Fault::kDataError;
    seen[cluster] = true;
    if (out.size() + cb > kMaxDirectoryBytes) return Fault::kDataError;
    std::size_t at = out.size();
    out.resize(at + cb);
    Fault f = read_sectors(
        geo_.data_sector + static_cast<std::uint64_t>(cluster - 2) * geo_.sectors_per_cluster,
        geo_.sectors_per_cluster, out.data() + at);
    if (f != Fault::kNone) return f;
    // An unused entry ends the directory: what follows is never looked at.
    for (std::size_t e = at; e < out.size(); e += kEntryBytes) {
      if (out[e] == 0x00) return Fault::kNone;
    }
    bool end = false;
    std::uint32_t next = 0;
    f = next_cluster(cluster, next, end);
    if (f != Fault::kNone) return f;
    if (end) return Fault::kNone;
    cluster = next;
  }
}

Fault Image::list(std::uint32_t cluster, std::vector<Entry>& out) const {
  out.clear();
  std::vector<std::uint8_t> bytes;
  Fault f = directory_bytes(cluster, bytes);
  if (f != Fault::kNone) return f;
  parse_directory(bytes.data(), bytes.size(), out, nullptr);
  return Fault::kNone;
}

Fault Image::find(std::uint32_t dir_cluster, std::string_view name, Entry& out, bool& found) const {
  found = false;
  std::vector<Entry> entries;
  Fault f = list(dir_cluster, entries);
  if (f != Fault::kNone) return f;
  for (Entry& e : entries) {
    if (e.name == name) {
      out = std::move(e);
      found = true;
      break;
    }
  }
  return Fault::kNone;
}

Fault Image::chain_to(const Entry& file, std::uint32_t index, FileCursor& cursor) const {
  if (cursor.chain.empty()) {
    if (file.cluster < 2 || file.cluster > geo_.max_cluster) {
      return file.cluster == 0 ? Fault::kDataError : Fault::kSectorNotFound;
    }
    cursor.seen.assign(static_cast<std::size_t>(geo_.max_cluster) + 1, false);
    cursor.seen[file.cluster] = true;
    cursor.chain.push_back(file.cluster);
  }
  while (cursor.chain.size() <= index) {
    bool end = false;
    std::uint32_t next = 0;
    Fault f = next_cluster(cursor.chain.back(), next, end);
    if (f != Fault::kNone) return f;
    if (end) return Fault::kDataError;                // the file's size runs past its chain
    if (cursor.seen[next]) return Fault::kDataError;  // the chain comes back on itself
    cursor.seen[next] = true;
    cursor.chain.push_back(next);
  }
  return Fault::kNone;
}

Fault Image::read(const Entry& file, std::uint32_t offset, void* buffer, std::size_t count,
                  std::size_t& done, FileCursor& cursor) const {
  done = 0;
  if (offset >= file.size || count == 0) return Fault::kNone;
  count = std::min<std::size_t>(count, file.size - offset);
  const std::uint64_t cb = geo_.cluster_bytes();
  const std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
  const std::uint32_t last_index = static_cast<std::uint32_t>((end - 1) / cb);
  Fault f = chain_to(file, last_index, cursor);
  if (f != Fault::kNone) return f;
  const std::uint64_t volume_end =
      static_cast<std::uint64_t>(geo_.total_sectors) * geo_.bytes_per_sector;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint64_t pos = offset;
  while (pos < end) {
    // The clusters that follow each other on the disk are read at once.
    std::uint32_t i = static_cast<std::uint32_t>(pos / cb);
    std::uint32_t j = i;
    while (j < last_index && cursor.chain[j + 1] == cursor.chain[j] + 1) ++j;
    std::uint64_t run_end = std::min<std::uint64_t>(end, (static_cast<std::uint64_t>(j) + 1) * cb);
    std::size_t bytes = static_cast<std::size_t>(run_end - pos);
    std::uint64_t at = (geo_.data_sector + static_cast<std::uint64_t>(cursor.chain[i] - 2) *
                                               geo_.sectors_per_cluster) *
                           geo_.bytes_per_sector +
                       (pos - static_cast<std::uint64_t>(i) * cb);
    if (at + bytes > volume_end || source_->read_at(at, out + done, bytes) != bytes)
      return Fault::kSectorNotFound;
    done += bytes;
    pos = run_end;
  }
  return Fault::kNone;
}

}  // namespace host::fat
