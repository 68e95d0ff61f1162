// The game table as mkdisks handles it: read and checked from a host file,
// its missing size figures worked out from the files of the set, written
// back as the INSTALL.TBL that goes onto disk 1 and into the game directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/game_table.h"

namespace table_file {

// Bytes a hard disk cluster of the game's time holds: a size's figure counts
// every file in whole clusters of this size.
inline constexpr std::uint64_t kClusterBytes = 4096;

// One file of the set: the size digits it installs with ("123") and its
// bytes once installed.
struct SetFile {
  std::string sizes;
  std::uint64_t bytes = 0;
};

// Reads and checks the table file `path` (sizes may leave their bytes out).
// False with `message` "PATH:LINE: KEY: WHY".
bool load(const std::string& path, game_table::Table& table, std::string& message);

// Fills in each size's bytes the table leaves out from the files of the set,
// then checks the table whole (a menu text the megabytes make too long is
// refused). False with `message` naming `path` and the key.
bool fill_sizes(game_table::Table& table, const std::vector<SetFile>& files,
                const std::string& path, std::string& message);

// Writes `text` to the host file `path`; false with `message`.
bool write_text(const std::string& path, const std::string& text, std::string& message);

// Writes `text` to a temporary host file removed when the program ends;
// its path, or "" with `message`.
std::string write_temporary(const std::string& text, std::string& message);

// The built-in table as a commented TOML text to start from.
std::string default_text();

}  // namespace table_file
