// What differs between games: file names, title lines, default directory,
// and the game-specific hooks the installer calls at fixed points.
#pragma once

#include <cstdint>
#include <string>

// ---- title box and detection -------------------------------------------------

// The game's title, one line per entry; game_lines of them are shown.
extern const char game_title[3][80];
extern const int game_lines;
// The game counts as installed where this file lies.
extern const char game_detection_file_name[80];
// The directory the target dialog offers when no game was found.
extern const char insopt_default_target[80];
// -1: the configuration step exists and follows every successful installation.
extern const int write_configuration_file;
// -1: the main menu offers "Create a Boot Diskette".
extern const int create_boot_disk;

// Texts of the program information box.
extern const char insopt_company_line[];
extern const char insopt_version_format[];
extern const char insopt_maker_line[];
// Installer version shown in the information box.
extern const char install_version[];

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

// One COPY command of the closing step: row 0 sound driver, 1 intro music,
// 2 in-game music, 3 credits music; variant 0 b, 1 a, 2 r.
std::string closing_copy_command(const std::string& game_dir, int variant, int row);

// Update edition: free conventional memory measured at start (bytes).
extern std::int32_t startup_free_memory;
// Bytes of the program's own memory block.
std::int32_t program_block_size();

// ---- sound configuration -------------------------------------------------------

// The game's configuration file, one block of config_size bytes, little-endian.
struct ConfigFile {
  std::uint16_t sound_card;      // 0 speaker, 1 AdLib, 2 SoundBlaster, 3 Roland
  std::uint16_t speech_address;  // kept as read
  std::uint16_t speech_irq;
  std::uint16_t speech_drq;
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
extern const char config_file_name[80];
extern const int config_size;
extern const int config_screens;
extern ConfigMenu* const config_list[];  // first menu of each screen
extern const int config_items[];         // menus of each screen
extern ConfigMenu config_menu[1];
extern ConfigOption sound_menu[4];
extern const char boards[4][20];  // device names of the confirmation

// Before and after each configuration screen; non-zero ends the step
// unwritten. The update edition warns here when memory is short.
int insopt_before_configuration(int screen, int just_installed, const char* target_path);
int insopt_after_configuration(int screen, int just_installed, const char* target_path);

// ---- processor -----------------------------------------------------------------

// 86, 286, 386 or 486, set by cpu_detect_type.
extern int cpu_type;
void cpu_detect_type();
