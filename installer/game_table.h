// The game table: everything the installers do differently from one game to
// the next (title lines, default directory, installation sizes, the
// configuration file and its screens, the closing copies and texts). The
// built-in table is the game these installers were made for; a table file
// (game_table_reader.h) replaces it for any other game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game_table {

// Limits of what the installer's screens and files can hold.
inline constexpr int kMaxTitleLines = 3;
inline constexpr std::size_t kTitleWidth = 74;  // the title box on an 80-column screen
inline constexpr std::size_t kMenuTextWidth = 63;
inline constexpr int kMaxSizes = 3;
inline constexpr std::size_t kNameWidth = 39;    // headings and check-box texts
inline constexpr std::size_t kDeviceWidth = 19;  // device names of the confirmation
inline constexpr std::size_t kGameNameWidth = 40;
inline constexpr std::size_t kTargetWidth = 63;
inline constexpr std::size_t kCommandWidth = 8;
inline constexpr int kMaxRecordBytes = 64;
inline constexpr int kMaxFields = kMaxRecordBytes / 2;
inline constexpr int kMaxScreens = 4;
inline constexpr int kMaxMenusPerScreen = 8;
inline constexpr int kMaxOptions = 20;
inline constexpr int kMaxDevices = 20;
inline constexpr int kMaxVariants = 20;
inline constexpr int kMaxCopies = 16;
// A screen's dialog holds 50 items; six of them are its frame texts and buttons.
inline constexpr int kScreenItems = 44;
// Where a configuration menu may stand in its dialog.
inline constexpr int kMenuColumns = 72;
inline constexpr int kMenuRows = 16;
// Bytes a size needs that mkdisks works out (see table_file.h).
inline constexpr std::int64_t kBytesUnknown = -1;
// The text of a size item may hold this mark: the megabytes its bytes make.
inline constexpr const char* kMegabytesMark = "{MB}";

// One installation size of the main menu.
struct SizeItem {
  int number = 1;                      // 1 full, 2 medium, 3 small: the index's digits
  std::string text;                    // menu text, '~' before the hot key
  std::int64_t bytes = kBytesUnknown;  // space it needs on the target drive
  std::string marker;                  // file whose presence tells this size later
  std::string start_source;            // copied to the start file by the closing step

  bool operator==(const SizeItem&) const = default;
};

// One check box of a configuration menu.
struct Option {
  std::uint16_t value = 0;  // written into the menu's field when checked
  bool grey = false;        // shown greyed
  std::string name;         // '~' before the hot key

  bool operator==(const Option&) const = default;
};

// A group of mutually exclusive boxes setting one field of the record.
struct Menu {
  std::string heading;
  int x = 0;  // dialog position of the heading; the boxes follow below it
  int y = 0;
  int field = 0;  // index into Table::fields
  std::vector<Option> options;
  int depends_on = -1;  // field index, or -1: always shown
  std::uint16_t depends_value = 0;

  bool operator==(const Menu&) const = default;
};

struct Screen {
  std::vector<Menu> menus;

  bool operator==(const Screen&) const = default;
};

// The variant letter the closing copies take for one device value.
struct Variant {
  std::uint16_t value = 0;
  char letter = 'a';

  bool operator==(const Variant&) const = default;
};

// When a closing copy is made.
enum class CopyWhen { kAlways, kFull, kFullOrMedium, kConfigured };

// One closing copy: the variant letter followed by `source` is copied to
// `installed`, both in the game directory.
struct Copy {
  std::string source;
  std::string installed;
  CopyWhen when = CopyWhen::kAlways;

  bool operator==(const Copy&) const = default;
};

struct Table {
  std::string game_name;                  // closing and warning texts
  std::vector<std::string> title;         // title box, install edition
  std::vector<std::string> update_title;  // title box, update edition
  std::string detection_file;             // the game counts as installed where it lies
  std::string default_target;
  std::vector<SizeItem> sizes;     // in menu order
  std::string update_text;         // the update edition's one item
  std::int32_t update_memory = 0;  // conventional memory below which it warns

  std::string config_file;
  int record_size = 0;              // bytes of the configuration file
  std::vector<std::string> fields;  // 16-bit fields of the record, in file order
  std::vector<Screen> screens;
  std::vector<std::string> devices;  // confirmation texts by option position

  int device_field = 0;  // the field whose value picks the variant
  std::vector<Variant> variants;
  std::vector<Copy> copies;
  std::string preference_file;
  std::string preference_sources[4];  // by processor class: 86, 286, 386, 486
  std::string start_file;
  std::string start_command;

  bool operator==(const Table&) const = default;
};

// The table of the game the installers were made for.
const Table& builtin();

// Index of `cpu_type` (86, 286, 386, 486) in preference_sources; -1 for others.
int cpu_slot(int cpu_type);

}  // namespace game_table
