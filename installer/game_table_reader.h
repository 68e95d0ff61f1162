// The game table file INSTALL.TBL: a TOML text that says what the built-in
// table says (docs/game-table.md lists every key). Reading checks all of it:
// a table that is read can be shown and written by the installer as it
// stands.
#pragma once

#include <string>
#include <string_view>

#include "installer/game_table.h"

namespace game_table {

inline constexpr const char* kTableFileName = "INSTALL.TBL";
// Larger files are refused unread.
inline constexpr std::size_t kMaxTableBytes = 64 * 1024;

// Why a table was refused: the line (1-based) and the key it is about.
struct Problem {
  int line = 1;
  std::string key;  // "config.screen[0].menu[1].field"; empty for a syntax error
  std::string why;
};

// "FILE:LINE: KEY: WHY" (no KEY part for a syntax error).
std::string describe(const std::string& file_name, const Problem& problem);

struct ReadOptions {
  // A size without its bytes is taken (mkdisks works them out); the
  // installer wants them whenever the text shows the megabytes.
  bool bytes_may_be_missing = false;
};

// Reads and checks a table file's text. False, with `problem` set, for a
// table the installer cannot use; `table` is then unspecified.
bool read_table(std::string_view text, Table& table, Problem& problem,
                const ReadOptions& options = {});

// Checks a table held in memory against every limit the reader applies.
bool check_table(const Table& table, Problem& problem, const ReadOptions& options = {});

// The table as a commented TOML text that read_table takes back unchanged.
std::string format_table(const Table& table);

// The menu text of a size: the megabytes mark replaced by its bytes in
// megabytes ("6.28"); the text as it is when the bytes are unknown.
std::string size_menu_text(const SizeItem& size);

// True for a plain DOS 8.3 file name (no path, not a device name).
bool valid_dos_name(std::string_view name);

}  // namespace game_table
