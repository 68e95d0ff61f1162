// The file window and the progress window shown while the copier runs.
#pragma once

// Drawn for the filled part of a bar, and to empty one.
extern const char bar_character;
extern const char bar_clear_character;

// The file window: "Installing to <target>" in its title.
void show_file_window();
// "File: <name>" centred in the file window, cut to fit its interior.
void show_file_in_window(const char* name);
// The progress window with its two labels and empty bars.
void show_bar_window();
// Empties both bars.
void clear_bars();
// Grows the installation and disk bars to the given percentages (a bar
// never shrinks here; figures outside 0..100 stay within the bar).
void update_bar_window(int install_percent, int disk_percent);
