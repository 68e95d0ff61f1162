// orladev-gallery: shows the library's dialogs so that a person can see and
// try every item kind, and a test can drive them.
//
//   orladev-gallery alert    an alert with Cancel, Yes and No
//   orladev-gallery say      a say box of three lines waiting for OK
//   orladev-gallery form     a dialog with a string field, a radio group,
//                            check boxes and a list box with its own field
//   orladev-gallery columns  a list in three columns with a horizontal bar
//                            and a greyed check box
//   orladev-gallery files    a file dialog on the current directory
//   orladev-gallery cursor   a mode 13h screen with the library's own mouse
//                            cursor (in the SDL window by default)
//
// The dialogs run on the text machine (HOSTDOS_VIDEO and friends, see
// host/text_machine.h) and, once the screen is given back, print the
// outcome on standard output. "cursor" runs on the player's front ends
// (HOSTDOS_VIDEO sdl, term, png:DIR or none).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cursor_demo.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/player_machine.h"
#include "host/printable.h"
#include "host/text_machine.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/critical.h"
#include "orladev/dialog/dialog.h"
#include "orladev/dialog/file_select.h"
#include "orladev/system/cursor.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"

namespace {

constexpr int kBackground = 0x17;
constexpr int kHelpColor = 0x1F;

// Entries of the gallery's lists: zero-terminated texts in fixed-size slots,
// as the dialog library reads them.
constexpr int kTrackBytes = 16;
constexpr const char* kTracks[] = {
    "Aberdale Loop",  "Brannock Hill",  "Cinder Flats",   "Dunmore Ring",  "Eskerby Bends",
    "Fallowmere",     "Garnet Pass",    "Harrow Straits", "Ivel Crossing", "Juniper Run",
    "Kestrel Point",  "Larkspur Downs", "Marrow Gap",     "Nettlebed",     "Orrin Valley",
    "Pellow Heath",   "Quarry Sweep",   "Ravensgill",     "Saltmarsh",     "Thornby Oval",
    "Umber Ridge",    "Vantage Drop",   "Wrexley Lanes",  "Yarrow Fields", "Zephyr Coast",
    "Ashen Gate",     "Bracken Rise",   "Coldharbour",    "Drover's Way",  "Ember Mile",
    "Foxley Chicane", "Greystone Park",
};
constexpr int kTrackCount = static_cast<int>(sizeof kTracks / sizeof kTracks[0]);
char track_slots[kTrackCount][kTrackBytes];

void fill_tracks() {
  for (int i = 0; i < kTrackCount; ++i) {
    std::snprintf(track_slots[i], kTrackBytes, "%s", kTracks[i]);
  }
}

void draw_background(const char* word, const char* help) {
  mouse_hide();
  for (int y = 0; y < screen_max_y; ++y) screen_wipe_line(0, y, screen_max_x, 0xB0, kBackground);
  screen_wipe_line(0, 0, screen_max_x, ' ', kHelpColor);
  screen_wipe_line(0, screen_max_y - 1, screen_max_x, ' ', kHelpColor);
  const std::string title = std::string(" orladev gallery: ") + word;
  screen_put(kHelpColor, kHelpColor, 0, 0, title.c_str());
  screen_put(kHelpColor, 0x1E, 1, screen_max_y - 1, help);
  mouse_show();
}

std::string checked_ids(DialogBox* d) {
  std::string ids;
  for (int i = 0; i < d->num_items; ++i) {
    DialogItem* it = &d->item[i];
    if (it->type != DIALOG_CHECKBOX || dialog_read_checkbox(d, it) == 0) continue;
    if (!ids.empty()) ids += ' ';
    ids += std::to_string(it->id);
  }
  return ids;
}

std::string result_line(DialogItem* result) {
  return "result: " + std::to_string(result != nullptr ? result->id : -1);
}

void run_alert(std::vector<std::string>& out) {
  draw_background("alert", "~Y Yes  ~N No  ~Esc Cancel  ~Tab next button  ~Enter press");
  const int result = dialog_alert_center(ALERT_CANCEL | ALERT_YES | ALERT_NO, "Gallery",
                                         "Do you like it?", nullptr, nullptr);
  out.push_back("result: " + std::to_string(result));
}

void run_say(std::vector<std::string>& out) {
  draw_background("say", "~Enter or ~Esc closes the box");
  WindowBox box{};
  dialog_newsay(-1, -1);
  dialog_say(-1, "A say box is built line by line.");
  dialog_say(-1, "This one waits for its OK button,");
  dialog_say(-1, "then gives the screen back.");
  dialog_sayit(1, &box);
  out.push_back("result: 0");
}

void run_form(std::vector<std::string>& out) {
  draw_background("form",
                  "~Tab next  ~Alt+letter jump  ~Space check  arrows move  ~Ctrl+Q quick search");
  fill_tracks();
  DialogBox* d = dialog_create_default();
  if (d == nullptr) {
    out.push_back("error: " + std::to_string(dialog_error));
    return;
  }
  DialogItem* name = dialog_add_string(d, -2, -2, 20, "~Name: ", "Quellor");
  dialog_add_blank(d);
  DialogItem* track =
      dialog_add_listbased(d, -2, -2, 16, "~Track: ", nullptr, "T~racks:", track_slots[0],
                           kTrackCount, kTrackBytes, kTrackBytes - 1, 8, 1);
  const int right = 36;
  dialog_add_message(d, right, 2, "Role:");
  dialog_add_checkbox(d, right, 3, 1, "~Driver", 1);
  dialog_add_checkbox(d, right, 4, 0, "~Engineer", 1);
  dialog_add_checkbox(d, right, 5, 0, "M~arshal", 1);
  dialog_add_message(d, right, 7, "Options:");
  dialog_add_checkbox(d, right, 8, 0, "~Sound effects", 2);
  dialog_add_checkbox(d, right, 9, 0, "~Music", 3);
  DialogItem* ok = dialog_ok_button(d);
  dialog_cancel_button(d);
  if (name == nullptr || track == nullptr || ok == nullptr) {
    out.push_back("error: " + std::to_string(dialog_error));
    dialog_destroy(d);
    return;
  }
  DialogItem* result = dialog_execute(d, nullptr, name, ok);
  out.push_back(std::string("field: ") + dialog_read_string(d, name));
  out.push_back("checked: " + checked_ids(d));
  out.push_back(std::string("list: ") + dialog_read_list(d, track));
  out.push_back(result_line(result));
  dialog_destroy(d);
}

void run_columns(std::vector<std::string>& out) {
  draw_background("columns", "arrows move  ~PgUp/~PgDn page  ~Enter OK  ~Esc Cancel");
  fill_tracks();
  DialogBox* d = dialog_create_default();
  if (d == nullptr) {
    out.push_back("error: " + std::to_string(dialog_error));
    return;
  }
  DialogItem* track =
      dialog_add_listbased(d, -2, -2, 15, "~Track: ", nullptr, "T~racks:", track_slots[0],
                           kTrackCount, kTrackBytes, kTrackBytes - 1, 5, 3);
  dialog_add_blank(d);
  DialogItem* grey = dialog_add_checkbox(d, -2, -2, 1, "~Greyed, yet it toggles", 4);
  if (grey != nullptr) dialog_grey_checkbox(grey);
  dialog_add_message(d, -2, -2, nullptr);
  dialog_add_message(d, -1, -2, "Entries run down each column, then on.");
  DialogItem* ok = dialog_ok_button(d);
  dialog_cancel_button(d);
  if (track == nullptr || ok == nullptr) {
    out.push_back("error: " + std::to_string(dialog_error));
    dialog_destroy(d);
    return;
  }
  DialogItem* result = dialog_execute(d, nullptr, &d->item[track->status], ok);
  out.push_back("checked: " + checked_ids(d));
  out.push_back(std::string("list: ") + dialog_read_list(d, track));
  out.push_back(result_line(result));
  dialog_destroy(d);
}

// The program's current drive and directory, "C:\GAME".
std::string current_place() {
  const int drive = host::dos::current_drive();
  std::string dir;
  host::dos::current_directory(drive, dir);
  return std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
}

constexpr int kFileSlots = 200;
constexpr int kDirSlots = 100;
char file_slots[kFileSlots][DIALOG_NAME_BYTES];
char dir_slots[kDirSlots][DIALOG_NAME_BYTES];

void run_files(std::vector<std::string>& out) {
  draw_background(
      "files", "~Enter opens a directory or drive  *.TXT ~Enter filters  ~Tab next  ~Esc cancel");
  const std::string start = current_place();
  DialogItem* ok = nullptr;
  DialogItem* name = nullptr;
  DialogBox* d =
      dialog_file_create(-1, -1, -1, -1, -1, nullptr, "Choose a file", 8, "*.*", start.c_str(),
                         file_slots[0], kFileSlots, dir_slots[0], kDirSlots, &ok, &name);
  if (d == nullptr || ok == nullptr || name == nullptr) {
    out.push_back("error: " + std::to_string(dialog_error));
    dialog_destroy(d);
    return;
  }
  dialog_trap_critical();
  DialogItem* result = dialog_execute(d, nullptr, name, ok);
  dialog_restore_critical();
  // OK, or Enter on a name in the field (the field is then the result):
  // either way the user picked the file the field names.
  if (result == ok || result == name)
    out.push_back(std::string("path: ") + dialog_read_filepath(d, name));
  out.push_back("cwd: " + current_place());
  out.push_back(result_line(result));
  dialog_destroy(d);
}

struct Word {
  const char* name;
  void (*run)(std::vector<std::string>&);
  const char* what;
};

constexpr Word kWords[] = {
    {"alert", run_alert, "an alert with Cancel, Yes and No"},
    {"say", run_say, "a say box waiting for OK"},
    {"form", run_form, "string field, radio group, check boxes, list box"},
    {"columns", run_columns, "a three-column list and a greyed check box"},
    {"files", run_files, "a file dialog on the current directory"},
    {"cursor", nullptr, "the library's mouse cursor on a mode 13h screen"},
};

// Without input on a virtual clock nothing could end the show: it stops by itself.
constexpr host::Micros kHeadlessCursorTime = 2ull * 1000 * 1000;

int run_cursor() {
  host::dos::configure_from_environment();
  std::string error;
  if (!host::player_machine::start_frontend_from_environment(error)) {
    std::fprintf(stderr, "orladev-gallery: %s\n", host::printable(error).c_str());
    return 2;
  }
  gallery::cursor_demo_start();
  const bool headless = host::clock().is_virtual();
  while (gallery::cursor_demo_step()) {
    if (headless && host::clock().now() >= kHeadlessCursorTime) break;
  }
  const int x = MOUSE_X_TEMP;
  const int y = MOUSE_Y_TEMP;
  gallery::cursor_demo_stop();
  host::player_machine::stop_frontend();
  std::printf("cursor: %d %d\n", x, y);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: orladev-gallery WORD\n");
  for (const Word& w : kWords) std::fprintf(stderr, "  %-8s %s\n", w.name, w.what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return usage();
  const Word* word = nullptr;
  for (const Word& w : kWords) {
    if (std::strcmp(argv[1], w.name) == 0) word = &w;
  }
  if (word == nullptr) return usage();
  if (word->run == nullptr) return run_cursor();

  host::dos::configure_from_environment();
  host::start_text_machine(argc, argv);
  screen_init_text(3);
  screen_set_size(25);
  screen_center_x = (screen_max_x + 1) / 2 - 1;
  screen_center_y = (screen_max_y + 1) / 2 - 1;
  cursor_set_mode(2);

  std::vector<std::string> out;
  word->run(out);

  screen_shutdown_text(-1);
  host::stop_text_machine();
  for (const std::string& line : out) std::printf("%s\n", host::printable(line).c_str());
  return 0;
}
