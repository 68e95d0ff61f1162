// The installer's main menu: builds the menu from the current state
// (game_detected, readme_txt, previous_option, the insopt flags), runs it,
// stores the result in previous_option and returns it.
//
// Item numbers: 1-3 installation sizes (update edition: 1 only), 4 reconfigure
// hardware, 5 boot diskette, 10 README.TXT, 15 exit; 0 when left with Escape.
// install.cpp acts on the number (dispatch_install_option).
#pragma once

int main_menu();
