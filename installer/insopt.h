// What differs between games: file names, title lines, default directory,
// and the game-specific hooks the installer calls at fixed points. The
// values come from the game table (game_table.h): the built-in one until
// insopt_use_table puts a table file's in their place.
#pragma once

#include <cstdint>
#include <string>

#include "installer/game_table.h"

// ---- title box and detection -------------------------------------------------

// The game's title, one line per entry; game_lines of them are shown.
extern char game_title[3][80];
extern int game_lines;
// The game counts as installed where this file lies.
extern char game_detection_file_name[80];
// The directory the target dialog offers when no game was found.
extern char insopt_default_target[80];
// -1: the configuration step exists and follows every successful installation
// (0 for a table without configuration screens).
extern int write_configuration_file;
// -1: the main menu offers "Create a Boot Diskette".
extern const int create_boot_disk;

// Texts of the program information box.
extern const char insopt_company_line[];
extern const char insopt_version_format[];
extern const char insopt_maker_line[];
// Installer version shown in the information box.
extern const char install_version[];

// ---- the table ---------------------------------------------------------------

// The table in force (the built-in one at start).
const game_table::Table& insopt_table();
// Puts `table` in force: title, detection file, default directory, sizes,
// configuration screens and closing step.
void insopt_use_table(const game_table::Table& table);
// Reads the table file INSTALL.TBL of the DOS directory `directory` ("A:\\"
// or "", the current one) and puts it in force. kNone when there is none
// (the table in force stays), kRefused with `message` naming the file, the
// line and the key.
enum class TableLoad { kNone, kLoaded, kRefused };
TableLoad insopt_load_table(const std::string& directory, std::string& message);

// ---- hooks -------------------------------------------------------------------

// Before the space check and after a successful copier run; non-zero
// abandons the installation. This game needs neither.
int insopt_before_install(int source_drive, const char* target_path);
int insopt_after_install(int source_drive, const char* target_path);
// Boot-disk item of the main menu (this game offers none).
void create_boot_disk_routine();
// The closing step, after the DOS screen is back: copies the chosen drivers
// into the game directory and prints how to start the game.
void insopt_program_exit(int game_present, const char* target_path);

// One COPY command of the closing step: `row` of the table's copies (for
// this game 0 sound driver, 1 intro music, 2 in-game music, 3 credits music)
// with the variant letter `letter`.
std::string closing_copy_command(const std::string& game_dir, char letter, int row);
// The same with the table's n-th distinct variant letter (this game: 0 b,
// 1 a, 2 r).
std::string closing_copy_command(const std::string& game_dir, int variant, int row);

// Update edition: free conventional memory measured at start (bytes).
extern std::int32_t startup_free_memory;
// Bytes of the program's own memory block.
std::int32_t program_block_size();

// ---- sound configuration -------------------------------------------------------

// The game's configuration file, one block of config_size bytes, little-endian:
// 16-bit fields one after another. This game's four come first; a table of
// another game may name up to 32.
struct ConfigFile {
  std::uint16_t sound_card;      // 0 speaker, 1 AdLib, 2 SoundBlaster, 3 Roland
  std::uint16_t speech_address;  // kept as read
  std::uint16_t speech_irq;
  std::uint16_t speech_drq;
  std::uint16_t more[game_table::kMaxFields - 4] = {};
};

struct DialogItem;

// One check box of a configuration menu.
struct ConfigOption {
  std::uint16_t file_value;  // written into the menu's field when checked
  std::uint16_t grey_out;    // non-zero: shown greyed
  DialogItem* dialog_item;   // its box in the dialog being shown
  char name[40];             // with '~' before the hot key
};

// A group of mutually exclusive boxes setting one field of the configuration.
struct ConfigMenu {
  char name[40];  // heading above the boxes
  std::int16_t num_options;
  std::int16_t base_x;  // dialog position of the heading; boxes below it
  std::int16_t base_y;
  std::uint16_t* config_field;
  ConfigOption* option;
  std::uint16_t* config_dependency;  // null, or shown only while it holds
  std::uint16_t config_dependency_value;
};

extern ConfigFile config_file;
// Field `index` of config_file (0 sound_card ... 31); null outside 0-31.
std::uint16_t* config_field_pointer(int index);
extern char config_file_name[80];
extern int config_size;
extern int config_screens;
inline constexpr int kConfigMenus = game_table::kMaxScreens * game_table::kMaxMenusPerScreen;
extern ConfigMenu* config_list[game_table::kMaxScreens];  // first menu of each screen
extern int config_items[game_table::kMaxScreens];         // menus of each screen
extern ConfigMenu config_menu[kConfigMenus];              // the screens' menus in order
extern ConfigOption config_options[kConfigMenus][game_table::kMaxOptions];
extern ConfigOption* const sound_menu;  // this game's one menu's options
// Device names of the confirmation, by option position; board_count of them.
extern char boards[game_table::kMaxDevices][20];
extern int board_count;

// Before and after each configuration screen; non-zero ends the step
// unwritten. The update edition warns here when memory is short.
int insopt_before_configuration(int screen, int just_installed, const char* target_path);
int insopt_after_configuration(int screen, int just_installed, const char* target_path);

// ---- processor -----------------------------------------------------------------

// 86, 286, 386 or 486, set by cpu_detect_type.
extern int cpu_type;
void cpu_detect_type();
