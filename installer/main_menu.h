// The installer's main menu: builds the menu from the current state
// (game_detected, readme_txt, previous_option, the insopt flags), runs it,
// stores the result in previous_option and returns it.
//
// Item numbers: 1-3 installation sizes (update edition: 1 only), 4 reconfigure
// hardware, 5 boot diskette, 10 README.TXT, 15 exit; 0 when left with Escape.
// install.cpp acts on the number (dispatch_install_option).
#pragma once

// Menu item numbers.
inline constexpr int MENU_FULL = 1;  // the update edition's one update item
inline constexpr int MENU_MEDIUM = 2;
inline constexpr int MENU_SMALL = 3;
inline constexpr int MENU_RECONFIGURE = 4;
inline constexpr int MENU_BOOT_DISK = 5;
inline constexpr int MENU_README = 10;
inline constexpr int MENU_EXIT = 15;

// The item the menu starts on, from the offered items and previous_option.
int main_menu_default_item();
// Runs the main menu; the chosen item's number, 0 for Escape.
int get_install_option();
// The main loop's name for it.
inline int main_menu() {
  return get_install_option();
}
