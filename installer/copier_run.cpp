// One installation: the source and target questions, the master disk, and
// the copier RIVERER.EXE run as a child program while its console lines are
// turned into the file window, the progress bars and the disk and error
// boxes.
#include "installer/copier_run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "installer/insopt.h"
#include "installer/install.h"
#include "installer/master_disk.h"
#include "installer/progress.h"
#include "installer/target.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/critical.h"
#include "orladev/orladev.h"
#include "orladev/window/output_trap.h"

int disk_message_showing = 0;
int last_disk_progress = 999;
int last_install_progress = 999;

namespace {

constexpr int kBoxColor = 0x47;
constexpr int kBoxLineMax = 75;
constexpr char kCopierName[] = "RIVERER.EXE";

// The screen under the disk box. The box keeps its own copy rather than the
// screen's single save slot, which a critical-error dialog raised while the
// box is up (the user swapping disks) would overwrite with the box itself.
std::uint8_t disk_box_under[SCREEN_ROW_BYTES * 50];
std::size_t disk_box_under_size = 0;

std::size_t screen_bytes() {
  return static_cast<std::size_t>(std::clamp(screen_max_y, 0, 50)) * SCREEN_ROW_BYTES;
}

// The box of the disk and error lines: (1, 11)-(77, 15) with a shadow and no
// save-under, the line cut at 75 characters and centred on its second line.
void show_line_box(const char* line) {
  char text[kBoxLineMax + 1];
  std::snprintf(text, sizeof text, "%s", line);
  WindowBox box;
  window_define(&box, 1, 11, 77, 15, kBoxColor, -1, 0);
  window_center(&box, 1, 0, text);
}

// The decimal number at the start of `text` the way atoi reads it (blanks
// and a sign allowed, 0 without digits), held within int.
int read_number(const char* text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The switch argument: -c, then m with a mouse, w with a small work space,
// l, and the installation size.
std::string switch_argument() {
  std::string s = "-c";
  if (mouse_driver != 0) s += 'm';
  if (use_lots_of_work_space == 0) s += 'w';
  s += 'l';
  s += std::to_string(installnum);
  return s;
}

// The drive a program path names ("A:\RIVERER.EXE"), or the current drive.
int drive_of(const std::string& program) {
  if (program.size() >= 2 && program[1] == ':')
    return std::toupper(static_cast<unsigned char>(program[0])) - 'A';
  return host::dos::current_drive();
}

// Starts the copier. One on a disk image cannot start there (a floppy
// image holds no programs of this machine): then the copier beside the
// installer's own program file runs in its place.
bool start_copier(const std::string& program, const std::string& tail, int& exit_code) {
  if (host::dos::exec(program, tail, exit_code)) return true;
  if (!host::dos::drive_is_image(drive_of(program))) return false;
  std::string beside;
  return host::dos::find_beside_self({"riverer", kCopierName}, beside) &&
         host::dos::exec_host(beside, tail, exit_code);
}

// Runs the copier with the output trap in place: its exit code, or -1 when
// it could not be started.
int run_copier(const std::string& drive_argument) {
  trap_copier_output();
  const std::string program = copier_path(drive_argument);
  const std::string tail = copier_command_tail();
  int exit_code = 0;
  dialog_trap_critical();
  const bool started = start_copier(program, tail, exit_code);
  dialog_restore_critical();
  window_restore_output();
  // A box the copier's last line raised goes with the copier.
  process_incoming_char(' ');
  return started ? exit_code : -1;
}

}  // namespace

void trap_copier_output() {
  window_trap_output(nullptr, process_incoming_char,
                     {{"Please", process_disk_message},
                      {"Error", process_error_message},
                      {"Copying", process_file_message},
                      {"Stream", process_file_message},
                      {"Progress", process_progress_message},
                      {"User", process_disk_message}});
}

std::string copier_path(const std::string& drive_argument) {
  if (fileio_exist(kCopierName) != 0) return kCopierName;
  return drive_argument + "\\" + kCopierName;
}

std::string copier_command_tail() {
  return source_drive_argument() + " " + target_path + " " + switch_argument();
}

std::string source_drive_argument() {
  return std::string(1, static_cast<char>(source_drive)) + ":";
}

int install_from_disk() {
  if (determine_source_drive() != 0 || determine_target_path() != 0) return -1;
  dialog_trap_critical();
  int result = load_master_disk();
  dialog_restore_critical();
  if (result != 0) return -1;
  if (insopt_before_install(source_drive, target_path) != 0) return -1;
  dialog_trap_critical();
  result = disk_space_check();
  dialog_restore_critical();
  if (result != 0) return -1;

  window_destroy(&info_window);
  show_bar_window();
  show_file_window();
  const int exit_code = run_copier(source_drive_argument());
  if (exit_code < 0) dialog_alert_ok("Failed to spawn RIVERER.EXE", nullptr, nullptr, nullptr);
  window_destroy(&file_window);
  window_destroy(&bar_window);
  show_program_info();
  if (exit_code != 0) {
    dialog_alert_ok("WARNING: INSTALL INCOMPLETE", "The install process was not able to run to",
                    "completion.  You will have to install again",
                    "before you will be able to play the game.");
    return -1;
  }
  if (insopt_after_install(source_drive, target_path) != 0) return -1;
  dialog_alert_ok("Hard Disk Installation SUCCESSFUL.", nullptr, nullptr, nullptr);
  just_installed = -1;
  return 0;
}

int process_incoming_char(int c) {
  if (disk_message_showing != 0) {
    mouse_hide();
    if (disk_box_under_size == screen_bytes() && screen != nullptr) {
      std::memcpy(screen, disk_box_under, disk_box_under_size);
    }
    disk_message_showing = 0;
    mouse_show();
  }
  return c;
}

void process_disk_message() {
  mouse_hide();
  // A second prompt while one is up keeps the screen saved under the first.
  if (disk_message_showing == 0 && screen != nullptr) {
    disk_box_under_size = screen_bytes();
    std::memcpy(disk_box_under, screen, disk_box_under_size);
  }
  show_line_box(window_incoming_string);
  mouse_show();
  disk_message_showing = -1;
}

void process_error_message() {
  mouse_hide();
  screen_save();
  show_line_box(window_incoming_string);
  mouse_show();
  wait_key_or_click();
  mouse_hide();
  screen_restore();
  mouse_show();
}

void process_file_message() {
  const char* mark = std::strchr(window_incoming_string, '>');
  if (mark == nullptr) return;
  // The '>' and one separator before the name; a line that ends at the '>'
  // names nothing.
  const char* name = mark[1] != '\0' ? mark + 2 : mark + 1;
  show_file_in_window(name);
}

void process_progress_message() {
  const char* first = std::strchr(window_incoming_string, '%');
  // Without a '%' the line says nothing new: the bars keep their values.
  if (first == nullptr) return;
  const char* last = std::strrchr(window_incoming_string, '%');
  const int disk = read_number(first + 1);
  const int install = read_number(last + 1);
  if (disk < last_disk_progress || install < last_install_progress) clear_bars();
  last_install_progress = install;
  last_disk_progress = disk;
  update_bar_window(install, disk);
}
