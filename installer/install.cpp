// The installer's program flow: start-up, the screen furniture, the main
// menu loop and its dispatch, the README viewer and the way out.
#include "installer/install.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/frontend.h"
#include "installer/configuration.h"
#include "installer/insopt.h"
#include "installer/main_menu.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"
#include "orladev/orladev.h"

int drive = 0;
char cwd[80] = "";
char run_path[80] = "";
char target_path[80] = ".";
char default_target_path[80] = "";
int game_detected = -1;
int readme_txt = 0;
int source_drive = 'A';
int just_installed = 0;
int previous_option = 0;
int installnum = 0;
int doneconfig = 0;
int use_lots_of_work_space = -1;
WindowBox full_screen, info_window, game_window, file_window, bar_window;

namespace {

// The default directory comes from the game's table at load.
[[maybe_unused]] const bool default_target_loaded = [] {
  std::snprintf(default_target_path, sizeof default_target_path, "%s", insopt_default_target);
  return true;
}();

constexpr int kBackgroundColor = 0x17;
constexpr int kTitleColor = 0x1F;
constexpr int kInfoColor = 0x17;
constexpr int kViewerColor = 0x47;
constexpr int kViewerHilite = 0x74;
constexpr unsigned char kShadeChar = 0xB1;

// Viewer geometry: a 13-line, 69-column interior.
constexpr int kViewerLines = 13;
constexpr int kViewerColumns = 69;
constexpr int kLineMax = 254;

// Copies text into a fixed buffer of the installer's state, cut to fit.
template <std::size_t N>
void copy_path(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

// Full DOS path of `path`, cut to 79 characters; the path as given when DOS
// cannot expand it.
std::string full_path_of(const char* path) {
  std::string full;
  if (!host::dos::full_path(path, full)) full = path;
  if (full.size() > 79) full.resize(79);
  return full;
}

bool is_install_item(int option) {
  return install_update_edition ? option == 1 : option >= 1 && option <= 3;
}

}  // namespace

int wait_key_or_click() {
  std::int16_t x = 0;
  std::int16_t y = 0;
  auto button_down = [&] { return mouse_driver != 0 && mouse_get_status(&x, &y) != 0; };
  while (keys_any() == 0 && !button_down()) MOUSE_TIMING();
  while (button_down()) MOUSE_TIMING();
  return keys_any() != 0 ? keys_get() : 0;
}

void initialize() {
  std::string directory;
  drive = host::dos::current_drive() + 1;
  if (host::dos::current_directory(host::dos::kDefaultDrive, directory)) {
    std::string full(1, static_cast<char>('A' + drive - 1));
    full += ":\\" + directory;
    copy_path(cwd, full);
  }
  screen_init_text(3);
  screen_set_size(25);
  cursor_set_follow(-1);
  dialog_set_colors(0x47, 0x74, 0x4F, 0x48);
  dialog_set_alert_colors(0x47, 0x74, 0x4F);
  detect_game();
  screen_center_x = ((screen_max_x + 1) / 2) - 1;
  screen_center_y = ((screen_max_y + 1) / 2) - 1;
  init_background();
  show_game_info();
  show_program_info();
}

void preliminaries() {
  const std::string base = run_path;
  if (fileio_exist((base + "README.NOW").c_str()) != 0) show_file((base + "README.NOW").c_str());
  if (fileio_exist((base + "README.TXT").c_str()) != 0) readme_txt = -1;
}

void shutdown() {
  screen_shutdown_text(-1);
  // The DOS screen is the terminal itself: give it back before the closing
  // step prints on it.
  host::give_back_display();
}

void detect_game() {
  if (drive <= 2) {
    game_detected = 0;
    return;
  }
  const std::string probe = std::string(target_path) + "\\" + game_detection_file_name;
  game_detected = fileio_exist(probe.c_str());
}

void init_background() {
  mouse_hide();
  window_set(&full_screen, 0, 0, screen_max_x - 1, screen_max_y - 1);
  for (int y = 0; y < screen_max_y; ++y) {
    screen_wipe_line(0, y, screen_max_x, kShadeChar, kBackgroundColor);
  }
  mouse_show();
}

void show_game_info() {
  int width = 0;
  for (int i = 0; i < game_lines; ++i) {
    const int length = static_cast<int>(std::strlen(game_title[i]));
    if (length > width) width = length;
  }
  width += 4;
  mouse_hide();
  window_define(&game_window, 1, 1, width, game_lines + 2, kTitleColor, -1, -1);
  for (int i = 0; i < game_lines; ++i) window_center(&game_window, i, 0, game_title[i]);
  mouse_show();
}

void show_program_info() {
  char version[80];
  std::snprintf(version, sizeof version, insopt_version_format, install_version,
                orla_dev_lib_version);
  mouse_hide();
  window_define(&info_window, 32, 18, 76, 22, kInfoColor, -1, -1);
  window_center(&info_window, 0, 0, insopt_company_line);
  window_center(&info_window, 1, 0, version);
  window_center(&info_window, 2, 0, insopt_maker_line);
  mouse_show();
}

void show_file(const char* file_name) {
  const char* slash = std::strrchr(file_name, '\\');
  std::string title = slash != nullptr ? slash + 1 : file_name;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  host::dos::TextFile file;
  if (!file.open(file_name, "r")) return;

  WindowBox box;
  mouse_hide();
  window_define(&box, 5, 4, 75, 18, kViewerColor, -1, -1);
  window_title(&box, title.c_str(), kViewerHilite, kViewerColor);
  window_center(&box, kViewerLines, kViewerHilite, "Press SPACE to continue, or ESC to exit.");
  mouse_show();

  bool at_end = false;
  for (;;) {
    if (at_end) break;
    mouse_hide();
    window_clear(&box);
    char line[kLineMax + 1];
    for (int i = 0; i < kViewerLines; ++i) {
      if (at_end) continue;
      if (!file.gets(line, sizeof line)) {
        at_end = true;
        continue;
      }
      // A line cut short by the end of the file leaves the end-of-file
      // indicator set, as the run-time library's line reader does.
      if (std::strchr(line, '\n') == nullptr && std::strlen(line) < kLineMax) at_end = true;
      fileio_fix_lf_input(line);
      fileio_purge_trailing_spaces(line);
      line[kViewerColumns] = '\0';
      window_show(&box, 0, i, line);
    }
    mouse_show();
    if (wait_key_or_click() == KEY_ESC) break;
  }

  window_destroy(&box);
  file.close();
}

int dispatch_install_option(int option) {
  if (is_install_item(option)) {
    installnum = install_update_edition ? 0 : option;
    if (install_from_disk() == 0) {
      copy_path(default_target_path, full_path_of(target_path));
      if (write_configuration_file != 0) {
        configuration();
        doneconfig = -1;
      }
    }
    if (install_update_edition) readme_txt = -1;
    return 1;
  }
  switch (option) {
    case 4:
      configuration();
      doneconfig = -1;
      return 1;
    case 5:
      create_boot_disk_routine();
      return 1;
    case 10: {
      std::string name = std::string(run_path) + "README.TXT";
      if (install_update_edition && just_installed != 0) {
        name = full_path_of(target_path) + "\\README.TXT";
      }
      show_file(name.c_str());
      return 1;
    }
    default:
      return 0;
  }
}

void install() {
  doneconfig = 0;
  initialize();
  preliminaries();
  for (;;) {
    detect_game();
    if (dispatch_install_option(main_menu()) == 0) break;
  }
  if (just_installed != 0) {
    std::string game_dir = full_path_of(target_path);
    for (char& c : game_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    host::dos::change_directory(game_dir);
    if (!game_dir.empty()) host::dos::set_current_drive(game_dir[0] - 'A');
  }
  shutdown();
  insopt_program_exit(game_detected != 0 || just_installed != 0 ? 1 : 0, target_path);
}
