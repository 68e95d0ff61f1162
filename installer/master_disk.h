// The master disk of a set: the first-disk prompt, the index totals and the
// free-space check of the target drive.
#pragma once

#include <cstdint>

// Free space of a drive in the form DOS gives it (all 16-bit).
struct diskfree_t {
  std::uint16_t total_clusters;
  std::uint16_t avail_clusters;
  std::uint16_t sectors_per_cluster;
  std::uint16_t bytes_per_sector;
};

extern int target_drive;              // letter of the target drive
extern diskfree_t target_disk_space;  // its free space, read by load_master_disk
extern std::int32_t install_size;     // bytes the installation needs

// Waits for disk 1, reads REDURID.IDX and totals install_size: 0, or -1
// after the failure was shown (or the user pressed Escape at the prompt).
int load_master_disk();
// Compares the free space with what the installation needs; asks when it is
// short. 0 to go on, -1 when the user said No.
int disk_space_check();

// Bytes in one cluster: sectors x bytes per sector, never 0.
std::int64_t cluster_size(const diskfree_t& space);
// The space `bytes` take in clusters of `cluster` bytes (0 bytes: one cluster).
std::int64_t round_to_cluster(std::int64_t bytes, std::int64_t cluster);
