// The floppy formats DOS knew by their size and media byte alone: one table
// for the FAT reader (images whose boot sector has no parameter block) and
// the floppy image writer of the tools.
#pragma once

#include <cstdint>

namespace host::fat {

struct FloppyFormat {
  const char* name;             // "1.44M"
  std::uint32_t total_sectors;  // of 512 bytes
  std::uint8_t media;
  std::uint8_t sectors_per_cluster;
  std::uint16_t root_entries;
  std::uint8_t sectors_per_fat;
  std::uint8_t sectors_per_track;
  std::uint8_t heads;
};

inline constexpr FloppyFormat kFloppyFormats[] = {
    {"160K", 320, 0xFE, 1, 64, 1, 8, 1},     {"180K", 360, 0xFC, 1, 64, 2, 9, 1},
    {"320K", 640, 0xFF, 2, 112, 1, 8, 2},    {"360K", 720, 0xFD, 2, 112, 2, 9, 2},
    {"720K", 1440, 0xF9, 2, 112, 3, 9, 2},   {"1.2M", 2400, 0xF9, 1, 224, 7, 15, 2},
    {"1.44M", 2880, 0xF0, 1, 224, 9, 18, 2}, {"1.68M DMF", 3360, 0xF0, 4, 16, 3, 21, 2},
    {"2.88M", 5760, 0xF0, 2, 240, 9, 36, 2},
};

}  // namespace host::fat
