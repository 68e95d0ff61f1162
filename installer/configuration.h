// The hardware configuration step: the check-box screens of the game's
// table and the configuration file they fill.
#pragma once

#include <string>

#include "installer/insopt.h"

struct DialogBox;
struct DialogItem;

// Menus of the screen being edited and the box that gets the focus when the
// dialog is (re)built.
extern int temp_config_num_items;
extern ConfigMenu* temp_config_menu_pointer;
extern int start_menu;
extern int start_option;

// Reads the configuration file, runs every screen and writes the file:
// 0 when it was written, 1 otherwise (previous_option is then 1).
int configuration();
// One screen of `count` menus, confirmed with "Is this correct ?":
// 0 confirmed, 1 cancelled.
int config_hardware_dialog(ConfigMenu* menus, int count);
// After a box is toggled: -1 (rebuild the dialog) when another menu depends
// on the field of the box's menu, else 0.
int checkbox_callback(DialogBox* dialog, DialogItem* item);

// The configuration file of `target` ("C:\GAME\VRCE.$$$", upper case).
std::string config_file_path(const char* target);
// Reads the whole record; anything but kRead leaves the record untouched
// (a file shorter than a record counts as unreadable).
enum class ConfigRead { kRead, kNotOpened, kNotRead };
ConfigRead read_config_file(const std::string& path, ConfigFile& record);
// Writes the record in one go through a temporary file renamed into place,
// so the file is either the old one or the new one, never a part.
enum class ConfigWrite { kWritten, kNotOpened, kNotWritten };
ConfigWrite write_config_file(const std::string& path, const ConfigFile& record);
