// The two windows that stand in for the program information box while the
// copier runs: the file window (the target in its title, the file being
// copied inside) and the progress window with its installation and disk bars.
#include "installer/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "installer/insopt.h"
#include "installer/install.h"
#include "orladev/orladev.h"

const char bar_character = 2;
const char bar_clear_character = ' ';

namespace {

constexpr int kWindowColor = 0x17;
constexpr int kBarFirstColumn = 15;  // interior columns 15 to 72 are a bar
constexpr int kBarCells = 58;
constexpr int kInstallBarLine = 1;
constexpr int kDiskBarLine = 3;
constexpr int kFileLine = 1;
constexpr int kFileNameMax = 73;

// Cells of a bar for a percentage; the copier is trusted with nothing, so
// a figure outside 0..100 still draws within the bar.
int bar_cells(int percent) {
  return std::clamp(percent, 0, 100) * kBarCells / 100;
}

}  // namespace

void show_file_window() {
  const int y0 = (screen_max_y - game_lines - 13) / 2 + game_lines;
  char title[120];
  std::snprintf(title, sizeof title, "Installing to %s", target_path);
  mouse_hide();
  window_define(&file_window, 1, y0 + 1, 76, y0 + 5, kWindowColor, -1, -1);
  window_title(&file_window, title, kWindowColor, kWindowColor);
  mouse_show();
}

void show_file_in_window(const char* name) {
  // "File: " and the name must fit the interior, or the text would run over
  // the frame: the name is cut to 73 characters and to the interior width.
  const int interior = file_window.lr_x - file_window.ul_x - 1;
  const int room = std::clamp(interior - 6, 0, kFileNameMax);
  char text[6 + kFileNameMax + 1];
  std::snprintf(text, sizeof text, "File: %.*s", room, name);
  mouse_hide();
  window_wipe_line(&file_window, kFileLine);
  window_center(&file_window, kFileLine, 0, text);
  mouse_show();
}

void show_bar_window() {
  mouse_hide();
  window_define(&bar_window, 1, screen_max_y - 9, 76, screen_max_y - 3, kWindowColor, -1, -1);
  window_title(&bar_window, "Progress Report", kWindowColor, kWindowColor);
  window_show(&bar_window, 1, kInstallBarLine,
              install_update_edition ? "Update: " : "Installation: ");
  window_show(&bar_window, 1, kDiskBarLine, "Current Disk: ");
  mouse_show();
}

void clear_bars() {
  mouse_hide();
  for (int line : {kInstallBarLine, kDiskBarLine}) {
    window_repeat(&bar_window, bar_clear_character, kBarFirstColumn,
                  kBarFirstColumn + kBarCells - 1, line);
  }
  mouse_show();
}

void update_bar_window(int install_percent, int disk_percent) {
  mouse_hide();
  const int install_cells = bar_cells(install_percent);
  const int disk_cells = bar_cells(disk_percent);
  if (install_cells > 0) {
    window_repeat(&bar_window, bar_character, kBarFirstColumn, kBarFirstColumn + install_cells - 1,
                  kInstallBarLine);
  }
  if (disk_cells > 0) {
    window_repeat(&bar_window, bar_character, kBarFirstColumn, kBarFirstColumn + disk_cells - 1,
                  kDiskBarLine);
  }
  mouse_show();
}
