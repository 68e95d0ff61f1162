// The first two questions of an installation: the floppy drive to install
// from and the directory to install into, with the target's validation and
// the creation of every missing directory along it.
#include "installer/target.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "installer/install.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"

int validation_error = 0;

namespace {

constexpr int kNormal = 0x47;
constexpr int kSelect = 0x74;
constexpr int kHilite = 0x4F;
constexpr int kFieldWidth = 30;
constexpr int kAccessDenied = 13;  // what making an existing directory reports

void upper_case(char* text) {
  for (; *text != '\0'; ++text)
    *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// At least one normal file (no hidden, system or directory entries) in `dir`.
bool holds_files(const char* dir) {
  host::dos::FindRecord found;
  const std::string pattern = std::string(dir) + "\\*.*";
  return host::dos::find_first(pattern, 0, found);
}

// Makes one directory; 0 or the C library's error number (EACCES, 13, for a
// name that exists already, as DOS reports it).
int make_one_directory(const char* path) {
  if (host::dos::make_directory(path)) return 0;
  switch (host::dos::last_error()) {
    case host::dos::kAccessDenied:
    case host::dos::kFileExists:
      return kAccessDenied;
    default:
      return 2;
  }
}

}  // namespace

int determine_source_drive() {
  if (drive <= 2) source_drive = 'A' + drive - 1;
  DialogBox* dialog = dialog_create(-1, -1, -1, kNormal, kSelect, kHilite, nullptr);
  if (dialog == nullptr) return -1;
  dialog_center_message(dialog, "Select the letter of the floppy drive");
  dialog_center_message(dialog, install_update_edition ? "from which you wish to update, or"
                                                       : "from which you wish to install, or");
  dialog_center_message(dialog, "press the ESC key to cancel.");
  const bool a_first = source_drive == 'A';
  DialogItem* first = dialog_left_button(dialog, a_first ? " ~A: " : " ~B: ");
  DialogItem* second = dialog_left_button(dialog, a_first ? " ~B: " : " ~A: ");
  DialogItem* cancel = dialog_cancel_button(dialog);
  // Escape cancels, as the dialog's third line promises.
  dialog->cancel_item = cancel;
  DialogItem* chosen = dialog_execute(dialog, nullptr, first, first);
  int result = -1;
  if (chosen != nullptr && (chosen == first || chosen == second)) {
    const bool chose_a = (chosen == first) == a_first;
    source_drive = chose_a ? 'A' : 'B';
    result = 0;
  }
  dialog_destroy(dialog);
  return result;
}

int determine_target_path() {
  for (;;) {
    std::snprintf(target_path, sizeof target_path, "%s",
                  game_detected != 0 ? cwd : default_target_path);
    DialogBox* dialog = dialog_create(-1, -1, -1, kNormal, kSelect, kHilite, nullptr);
    if (dialog == nullptr) return -1;
    dialog_center_message(dialog, "Select the directory to which you would");
    dialog_center_message(dialog, install_update_edition
                                      ? "like to update the game.  Press ENTER"
                                      : "like to install the game.  Press ENTER");
    dialog_center_message(dialog, "to proceed, or press ESC to cancel the");
    dialog_center_message(dialog, install_update_edition ? "update." : "installation.");
    dialog_add_blank(dialog);
    DialogItem* field = dialog_left_string(dialog, "~Path: ", kFieldWidth, target_path);
    DialogItem* ok = dialog_ok_button(dialog);
    DialogItem* cancel = dialog_cancel_button(dialog);
    dialog->cancel_item = cancel;
    DialogItem* chosen = dialog_execute(dialog, nullptr, field, ok);
    if (chosen == nullptr || chosen == cancel || field == nullptr) {
      dialog_destroy(dialog);
      return -1;
    }
    char answer[DIALOG_BUFFER_CHARS + 1];
    dialog_get_string(dialog, field, answer);
    std::snprintf(target_path, sizeof target_path, "%.79s", answer);
    dialog_destroy(dialog);

    if (validate_target_path() != 0) return 0;
    if (validation_error != 0) {
      dialog_alert_ok("ERROR!", "The following path is not valid:", target_path,
                      "Press ENTER to try again.");
    }
  }
}

int validate_target_path() {
  upper_case(target_path);
  validation_error = -1;
  const std::size_t length = std::strlen(target_path);
  if (length <= 3 || std::strchr(target_path, '.') != nullptr) {
    if (length == 3 && target_path[1] == ':' && target_path[2] == '\\') {
      validation_error = 0;
      dialog_alert_ok("ERROR!", "Never, ever, install programs", "to your root directory!  Press",
                      "ENTER to select another path.");
    }
    return 0;
  }
  if (target_path[length - 1] == '\\') target_path[length - 1] = '\0';

  const bool same_directory = game_detected != 0 && std::strcmp(target_path, cwd) == 0;
  int answer = ALERT_YES;
  if (!same_directory) {
    if (holds_files(target_path)) {
      answer = dialog_alert_center(ALERT_YES | ALERT_NO, "WARNING!!!!!!!!!",
                                   "This directory already contains files:", target_path,
                                   install_update_edition
                                       ? "Do you want to update there anyway?"
                                       : "Do you want to DELETE them & install there anyway?");
    }
  } else {
    answer = dialog_alert(-1, -1, ALERT_YES | ALERT_NO, "WARNING!",
                          "Game already detected in directory:", target_path,
                          install_update_edition ? "Update here?" : "Overwrite anyway?");
  }
  if (answer != ALERT_YES) {
    validation_error = 0;
    return 0;
  }

  char path[sizeof target_path + 1];
  std::snprintf(path, sizeof path, "%s", target_path);
  if (grind_out_directories(path) != 0) return 0;
  // From here on the target is a full path: a relative one (C:GAMES) names
  // the directory it names now, not one under wherever the installer has
  // changed to by the time the copier, the configuration step or the closing
  // step use it. One too long for a DOS path is not valid.
  std::string full;
  if (!host::dos::full_path(target_path, full) || full.size() >= sizeof target_path) return 0;
  std::snprintf(target_path, sizeof target_path, "%s", full.c_str());
  validation_error = 0;
  return -1;
}

int grind_out_directories(char* path) {
  std::size_t length = std::strlen(path);
  // Room for the backslash is the caller's: target paths are at most 79
  // characters in a buffer of 81.
  if (length == 0 || path[length - 1] != '\\') {
    path[length++] = '\\';
    path[length] = '\0';
  }
  char* slash = std::strchr(path, '\\');
  if (slash != nullptr) {
    for (char* next = std::strchr(slash + 1, '\\'); next != nullptr;
         next = std::strchr(next + 1, '\\')) {
      *next = '\0';
      const int error = make_one_directory(path);
      *next = '\\';
      if (error != 0 && error != kAccessDenied) return -1;
    }
  }
  path[length - 1] = '\0';
  return 0;
}
