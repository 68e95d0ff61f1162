// The installer's program flow and the state its steps share. One source
// builds two editions: install, and update (INSTALL_EDITION_UPDATE).
#pragma once

#include "orladev/window/window.h"

#ifdef INSTALL_EDITION_UPDATE
inline constexpr bool install_update_edition = true;
#else
inline constexpr bool install_update_edition = false;
#endif

// ---- state shared by the installer's steps ------------------------------------

extern int drive;                     // drive current at start: 1 = A:, 2 = B:, ...
extern char cwd[80];                  // directory current at start
extern char run_path[80];             // the installer's own directory, backslash kept
extern char target_path[80];          // target directory ("." until chosen)
extern char default_target_path[80];  // offered by the target dialog
extern int game_detected;             // the game's executable was found
extern int readme_txt;                // the README item is offered
extern int source_drive;              // letter of the floppy drive to install from
extern int just_installed;            // an installation succeeded in this run
extern int previous_option;           // result of the last main menu
extern int installnum;                // 1 Full, 2 Medium, 3 Small (0 unknown)
extern int doneconfig;                // the configuration step ran in this run
extern int use_lots_of_work_space;
extern WindowBox full_screen, info_window, game_window, file_window, bar_window;

// ---- program flow -----------------------------------------------------------------

// The whole run: start-up, the main menu loop, the way out and the closing step.
void install();
void initialize();
void preliminaries();
// Gives the DOS text screen back.
void shutdown();
void detect_game();
void init_background();
void show_game_info();
void show_program_info();
// The README viewer: pages through a text file in a window.
void show_file(const char* file_name);
// Waits until a key is typed or a mouse button is clicked (pressed and
// released); the key, or 0 for a click.
int wait_key_or_click();
// Acts on one main menu choice; 0 when the loop should end.
int dispatch_install_option(int option);

// One installation from the floppy disks: 0 after a successful installation.
int install_from_disk();
