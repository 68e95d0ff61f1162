// What differs between games: file names, title lines, default directory,
// and the game-specific hooks the installer calls at fixed points.
#pragma once

#include <cstdint>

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

// Update edition: free conventional memory measured at start (bytes).
extern std::int32_t startup_free_memory;
// Bytes of the program's own memory block.
std::int32_t program_block_size();

// ---- sound configuration -------------------------------------------------------
// The sound menu and the configuration-file table belong here.

// The configuration step: the sound device dialog and the configuration file.
void configuration();
