// Writes FAT12 floppy images of the standard DOS formats holding a flat set
// of files in the root directory (what a disk of a disk set holds), laid out
// as DOS FORMAT and COPY would: a boot sector with its parameter block, two
// copies of the FAT, the root directory with a volume label, then each file
// in consecutive clusters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fat_formats.h"

namespace fat_floppy {

struct Format : host::fat::FloppyFormat {
  std::uint64_t image_bytes() const { return static_cast<std::uint64_t>(total_sectors) * 512; }
  std::uint32_t cluster_bytes() const { return sectors_per_cluster * 512u; }
  std::uint32_t clusters() const;
  // Bytes the clusters of a file of `size` bytes take.
  std::uint64_t allocated(std::uint64_t size) const;
};

// The format whose image is `image_bytes` long; nullptr for none.
const Format* format_of_size(std::uint64_t image_bytes);
// "163840 (160K), 184320 (180K), ..." for messages.
std::string format_list();
inline constexpr std::uint64_t kDefaultImageBytes = 1474560;

struct File {
  std::string dos_name;   // 8.3, upper case
  std::string host_path;  // contents and modification time
};

// Writes the image; false with the reason when the files do not fit.
bool write_image(const Format& format, const std::string& label, const std::vector<File>& files,
                 const std::string& image_path, std::string& why);

}  // namespace fat_floppy
