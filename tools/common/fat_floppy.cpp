// FAT12 floppy images of the standard formats, for mkdisks --images.
#include "tools/common/fat_floppy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "codec/byte_order.h"
#include "host/dos_names.h"

namespace fat_floppy {

namespace {

constexpr const host::fat::FloppyFormat (&kTable)[9] = host::fat::kFloppyFormats;
constexpr Format kFormats[] = {{kTable[0]}, {kTable[1]}, {kTable[2]}, {kTable[3]}, {kTable[4]},
                               {kTable[5]}, {kTable[6]}, {kTable[7]}, {kTable[8]}};

using codec::set_le16;
using codec::set_le32;

std::uint32_t data_sector(const Format& f) {
  return 1 + 2u * f.sectors_per_fat + f.root_entries * 32u / 512;
}

void set_fat(std::uint8_t* fat, std::uint32_t cluster, std::uint32_t value) {
  std::uint8_t* p = fat + cluster * 3 / 2;
  if (cluster & 1) {
    p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | ((value << 4) & 0xF0));
    p[1] = static_cast<std::uint8_t>(value >> 4);
  } else {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
  }
}

// An 11-byte directory name from "NAME.EXT".
void fcb_name(const std::string& name, std::uint8_t* out) {
  char fcb[11];
  host::dos::names::to_fcb(name, fcb);
  std::memcpy(out, fcb, sizeof fcb);
}

void dos_stamp(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  const host::dos::names::Stamp stamp = host::dos::names::stamp_of(t);
  time = stamp.time;
  date = stamp.date;
}

}  // namespace

std::uint32_t Format::clusters() const {
  return (total_sectors - data_sector(*this)) / sectors_per_cluster;
}

std::uint64_t Format::allocated(std::uint64_t size) const {
  return (size + cluster_bytes() - 1) / cluster_bytes() * cluster_bytes();
}

const Format* format_of_size(std::uint64_t image_bytes) {
  for (const Format& f : kFormats) {
    if (f.image_bytes() == image_bytes) return &f;
  }
  return nullptr;
}

std::string format_list() {
  std::string s;
  for (const Format& f : kFormats) {
    if (!s.empty()) s += ", ";
    s += std::to_string(f.image_bytes()) + " (" + f.name + ")";
  }
  return s;
}

bool write_image(const Format& f, const std::string& label, const std::vector<File>& files,
                 const std::string& image_path, std::string& why) {
  std::vector<std::uint8_t> image(f.image_bytes(), 0);
  std::uint8_t* boot = image.data();
  const std::uint8_t jump[3] = {0xEB, 0x3C, 0x90};
  std::memcpy(boot, jump, 3);
  std::memcpy(boot + 3, "KITDISKS", 8);
  set_le16(boot + 11, 512);
  boot[13] = f.sectors_per_cluster;
  set_le16(boot + 14, 1);
  boot[16] = 2;
  set_le16(boot + 17, f.root_entries);
  set_le16(boot + 19, f.total_sectors);
  boot[21] = f.media;
  set_le16(boot + 22, f.sectors_per_fat);
  set_le16(boot + 24, f.sectors_per_track);
  set_le16(boot + 26, f.heads);
  boot[36] = 0x00;  // drive number
  boot[38] = 0x29;  // extended parameter block follows
  set_le32(boot + 39, 0x4B495431);
  std::uint8_t label11[11];
  std::memset(label11, ' ', 11);
  std::memcpy(label11, label.data(), std::min<std::size_t>(label.size(), 11));
  std::memcpy(boot + 43, label11, 11);
  std::memcpy(boot + 54, "FAT12   ", 8);
  boot[510] = 0x55;
  boot[511] = 0xAA;

  std::vector<std::uint8_t> fat(static_cast<std::size_t>(f.sectors_per_fat) * 512, 0);
  set_fat(fat.data(), 0, 0xF00u | f.media);
  set_fat(fat.data(), 1, 0xFFF);
  std::uint8_t* root = image.data() + (1 + 2u * f.sectors_per_fat) * 512;
  if (files.size() + 1 > f.root_entries) {
    why = std::to_string(files.size()) + " files do not fit the root directory of a " + f.name +
          " disk";
    return false;
  }
  std::memcpy(root, label11, 11);
  root[11] = 0x08;
  std::uint16_t now_time = 0;
  std::uint16_t now_date = 0;
  dos_stamp(std::time(nullptr), now_time, now_date);
  set_le16(root + 22, now_time);
  set_le16(root + 24, now_date);

  std::uint32_t next = 2;
  const std::uint32_t last = f.clusters() + 1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    std::ifstream in(file.host_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in.good() && !in.eof()) {
      why = "cannot read " + file.host_path;
      return false;
    }
    const std::uint32_t need =
        static_cast<std::uint32_t>(f.allocated(bytes.size()) / f.cluster_bytes());
    if (next + need > last + 1) {
      why = file.dos_name + " does not fit on a " + std::string(f.name) + " disk";
      return false;
    }
    std::uint8_t* e = root + (i + 1) * 32;
    fcb_name(file.dos_name, e);
    e[11] = 0x20;
    struct stat st {};
    std::uint16_t t = now_time;
    std::uint16_t d = now_date;
    if (::stat(file.host_path.c_str(), &st) == 0) dos_stamp(st.st_mtime, t, d);
    set_le16(e + 22, t);
    set_le16(e + 24, d);
    set_le16(e + 26, need ? next : 0);
    set_le32(e + 28, static_cast<std::uint32_t>(bytes.size()));
    for (std::uint32_t k = 0; k < need; ++k)
      set_fat(fat.data(), next + k, k + 1 == need ? 0xFFF : next + k + 1);
    std::memcpy(image.data() + (data_sector(f) + (next - 2) * f.sectors_per_cluster) * 512u,
                bytes.data(), bytes.size());
    next += need;
  }
  for (int copy = 0; copy < 2; ++copy) {
    std::memcpy(image.data() + (1 + copy * f.sectors_per_fat) * 512u, fat.data(), fat.size());
  }
  std::ofstream out(image_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    why = "cannot write " + image_path;
    return false;
  }
  return true;
}

}  // namespace fat_floppy
