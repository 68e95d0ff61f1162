// File selection: reading directories and drives into the two lists, the
// construction of the group and of a whole file dialog, the directory and
// drive changes while the dialog runs, and the read operations.
#include "orladev/dialog/file_select.h"

#include <cstring>
#include <string>

#include "host/dos.h"
#include "orladev/dialog/engine.h"
#include "orladev/dialog/file_engine.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"

namespace dos = host::dos;

std::int16_t dialog_wildcard_exits = 0;

namespace {

constexpr int kFileList = 0;         // list box of the files
constexpr int kDirList = 1;          // list box of the directories and drives
constexpr int kShownDirectory = 72;  // longest directory text after a change
constexpr int kNameChars = DIALOG_NAME_BYTES - 1;

// The directory and a backslash and a file name: room for the longest
// directory text and the longest field.
char path_scratch[2 * (DIALOG_BUFFER_CHARS + 1)];

std::int16_t s16(int v) {
  return static_cast<std::int16_t>(v);
}

bool has_wildcard(const char* text) {
  return std::strpbrk(text, "*?") != nullptr;
}

// "C:\DIR" of the current drive, at most `limit` characters; false when the
// directory cannot be read.
bool read_current_directory(char* out, int limit) {
  const int drive = dos::current_drive();
  std::string dir;
  if (!dos::current_directory(drive, dir)) return false;
  const std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
  const std::size_t n =
      text.size() < static_cast<std::size_t>(limit) ? text.size() : static_cast<std::size_t>(limit);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return true;
}

// Changes to a directory given with its drive, and to that drive.
void go_to(const char* directory) {
  dos::change_directory(directory);
  if (directory[0] != '\0' && directory[1] == ':') {
    dos::set_current_drive(dialog_fold(static_cast<unsigned char>(directory[0])) - 'A');
  }
}

// Stores a name in the next slot when there is one; the count goes on regardless.
void store_name(DialogList* list, int& count, const char* name) {
  if (count < list->max_elements && list->element_offset > 0) {
    char* slot = list->list + static_cast<long>(count) * list->element_offset;
    const int room = list->element_offset - 1 < kNameChars ? list->element_offset - 1 : kNameChars;
    const std::size_t n = strnlen(name, static_cast<std::size_t>(room));
    std::memcpy(slot, name, n);
    slot[n] = '\0';
    ++count;
  }
}

// Appends the drives A:, B:, ... up to the first that cannot be selected.
void add_drives(DialogList* list) {
  const int remembered = dos::current_drive();
  for (int number = 1; number <= dos::kDriveCount && list->elements < list->max_elements;
       ++number) {
    if (!dos::set_current_drive(number - 1)) break;
    if (dos::current_drive() != number - 1) continue;
    const char entry[] = {static_cast<char>(number + 0x40), ':', '\\', '\0'};
    int count = list->elements;
    store_name(list, count, entry);
    list->elements = s16(count);
  }
  dos::set_current_drive(remembered);
}

DialogItem* find_item(DialogBox* d, int type) {
  for (int i = 0; i < d->num_items; ++i) {
    if (d->item[i].type == type) return &d->item[i];
  }
  return nullptr;
}

// Both lists afresh for the pattern in the field.
void reread_lists(DialogBox* d, DialogItem* field) {
  DialogList* files = &d->lists[kFileList];
  DialogList* dirs = &d->lists[kDirList];
  files->elements = 0;
  dirs->elements = 0;
  dialog_read_dir_to_list(-1, "*.*", dirs);
  dialog_read_dir_to_list(0, dialog_read_string(d, field), files);
  add_drives(dirs);
  for (DialogList* l : {files, dirs}) {
    l->base_entry = 0;
    l->picked_entry = -1;
  }
}

void redraw_lists(DialogBox* d) {
  for (int type : {DIALOG_FILE_LIST, DIALOG_DIR_LIST}) {
    if (DialogItem* item = find_item(d, type)) dialog_draw_list(d, item);
  }
}

// Can the current drive's directory be listed? A disk error is asked about
// first (the critical-error box when it is trapped).
bool directory_readable() {
  dos::FindRecord record;
  if (dos::find_first("*.*", dos::kAttrDirectory, record)) return true;
  const int error = dos::last_error();
  return error == dos::kNoMoreFiles || error == dos::kFileNotFound;
}

void blank_message(DialogBox* d, DialogItem* message) {
  const int n = static_cast<int>(std::strlen(message->prompt));
  const std::string blanks(static_cast<std::size_t>(n), ' ');
  mouse_hide();
  screen_put(d->normal_color, d->normal_color, d->base_x + message->x, d->base_y + message->y,
             blanks.c_str());
  mouse_show();
}

}  // namespace

int dialog_read_dir_to_list(int dirs_only, const char* pattern, DialogList* list) {
  dos::FindRecord record;
  const std::uint8_t attributes = dirs_only ? dos::kAttrDirectory : 0;
  int count = 0;
  bool found = dos::find_first(pattern != nullptr ? pattern : "", attributes, record);
  while (found) {
    if (!dirs_only || (record.attr & dos::kAttrDirectory)) store_name(list, count, record.name);
    found = dos::find_next(record);
  }
  list->elements = s16(count < list->max_elements ? count : list->max_elements);
  return dos::last_error();
}

DialogItem* dialog_add_filename(DialogBox* dialog, int x, int y, int rows, const char* prompt,
                                const char* initial, const char* path, char* files,
                                int file_capacity, char* dirs, int dir_capacity) {
  DialogBox* d = dialog;
  const std::int16_t status_before = d->status;
  const std::int16_t items_before = d->num_items;
  const std::int16_t fill_before = d->fill_marker;
  d->status = s16(d->status | DIALOG_HAS_FILENAME);
  const auto fail = [&]() -> DialogItem* {
    d->num_items = items_before;
    d->fill_marker = fill_before;
    d->status = status_before;
    d->path_item = nullptr;
    return nullptr;
  };

  DialogItem* field = dialog_add_string(d, x, y, DIALOG_FILENAME_WIDTH, prompt, initial);
  DialogItem* file_list = field != nullptr ? dialog_new_item(d, DIALOG_FILE_LIST) : nullptr;
  DialogItem* dir_list = file_list != nullptr ? dialog_new_item(d, DIALOG_DIR_LIST) : nullptr;
  if (dir_list == nullptr || d->lists_allocated > 0) return fail();

  char start[DIALOG_BUFFER_CHARS + 1] = {};
  const bool start_known = read_current_directory(start, DIALOG_BUFFER_CHARS);
  const int start_drive = dos::current_drive();

  field->type = DIALOG_FILENAME;
  file_list->keystroke = 'L';
  dir_list->keystroke = 'D';

  // The directory line, with room for its text to grow to 80 characters.
  const char* shown = path != nullptr && path[0] != '\0' ? path : start;
  dialog_add_blank(d);
  DialogItem* message = dialog_add_message(d, DIALOG_LEFT, DIALOG_NEXT_LINE, shown);
  if (message == nullptr) return fail();
  const int grow = DIALOG_BUFFER_CHARS - static_cast<int>(std::strlen(shown));
  if (grow > 0) {
    if (d->string_space_remaining < grow) {
      dialog_error = DIALOG_ERR_SPACE;
      return fail();
    }
    d->string_marker += grow;
    d->string_space_remaining -= grow;
  }
  d->path_item = message;

  dialog_add_blank(d);
  const int labels = d->fill_marker;
  if (dialog_add_message(d, DIALOG_LEFT, labels, "File ~List:") == nullptr ||
      dialog_add_message(d, 44, labels, "~Drives / Dirs:") == nullptr) {
    return fail();
  }

  d->lists_allocated = 2;
  struct Shape {
    int index;
    int columns;
    int column;
    char* array;
    int capacity;
  };
  for (const Shape& s :
       {Shape{kFileList, 3, 0, files, file_capacity}, Shape{kDirList, 1, 43, dirs, dir_capacity}}) {
    DialogList* l = &d->lists[s.index];
    *l = DialogList{};
    l->rows = s16(rows);
    l->columns = s16(s.columns);
    l->entry_width = kNameChars;
    l->element_offset = DIALOG_NAME_BYTES;
    l->max_elements = s16(s.array != nullptr && s.capacity > 0 ? s.capacity : 0);
    l->elements = 0;
    l->base_entry = 0;
    l->picked_entry = -1;
    l->thumb = -1;
    l->list = s.array;
    l->window.ul_x = s16(s.column);
    l->window.ul_y = d->fill_marker;
  }
  if (d->width < DIALOG_FILE_DIALOG_WIDTH) d->width = DIALOG_FILE_DIALOG_WIDTH;
  d->fill_marker = s16(d->fill_marker + rows + 2);

  field->status = file_list->id;
  file_list->status = field->id;
  dir_list->status = field->id;
  file_list->buf_id = kFileList;
  dir_list->buf_id = kDirList;

  if (start_known) {
    std::string upper(shown);
    for (char& c : upper) c = static_cast<char>(dialog_fold(static_cast<unsigned char>(c)));
    std::string full;
    if (dos::full_path(upper, full) && full.size() <= DIALOG_BUFFER_CHARS) go_to(full.c_str());
  }
  reread_lists(d, field);
  if (start_known) {
    go_to(start);
    dos::set_current_drive(start_drive);
  }
  return field;
}

DialogBox* dialog_file_create(int x, int y, int normal, int select, int hilite, DialogBox* storage,
                              const char* title, int rows, const char* initial, const char* path,
                              char* files, int file_capacity, char* dirs, int dir_capacity,
                              DialogItem** ok_item, DialogItem** name_item) {
  DialogBox* d = dialog_create(x, y, DIALOG_FILE_DIALOG_WIDTH, normal, select, hilite, storage);
  if (d == nullptr) return nullptr;
  dialog_add_message(d, DIALOG_CENTER, DIALOG_NEXT_LINE, title);
  DialogItem* ok = dialog_add_button(d, DIALOG_LEFT, DIALOG_BUTTON_ROW, "  OK  ");
  if (ok_item != nullptr) *ok_item = ok;
  dialog_add_button(d, DIALOG_RIGHT, DIALOG_BUTTON_ROW, "Cancel");
  DialogItem* field =
      dialog_add_filename(d, DIALOG_LEFT, DIALOG_NEXT_LINE, rows, "~File Name: ", initial, path,
                          files, file_capacity, dirs, dir_capacity);
  if (name_item != nullptr) *name_item = field;
  return d;
}

char* dialog_read_pathname(DialogBox* dialog) {
  static char none[] = "";
  if (dialog->path_item == nullptr || dialog->path_item->prompt == nullptr) return none;
  return dialog->path_item->prompt;
}

char* dialog_read_filename(DialogBox* dialog, DialogItem* field) {
  return dialog_read_string(dialog, field);
}

char* dialog_read_filepath(DialogBox* dialog, DialogItem* field) {
  const char* directory = dialog_read_pathname(dialog);
  const std::size_t n = strnlen(directory, DIALOG_BUFFER_CHARS);
  std::memcpy(path_scratch, directory, n);
  std::size_t end = n;
  if (n == 0 || directory[n - 1] != '\\') path_scratch[end++] = '\\';
  const char* name = dialog_read_string(dialog, field);
  const std::size_t m = strnlen(name, DIALOG_BUFFER_CHARS);
  std::memcpy(path_scratch + end, name, m);
  path_scratch[end + m] = '\0';
  return path_scratch;
}

// ---- while dialog_execute runs --------------------------------------------------

DialogFilePlace dialog_file_enter(DialogBox* dialog) {
  DialogFilePlace place;
  place.known = read_current_directory(place.directory, DIALOG_BUFFER_CHARS);
  place.drive = dos::current_drive();
  if (dialog->path_item != nullptr && dialog->path_item->prompt != nullptr) {
    std::string full;
    if (dos::full_path(dialog->path_item->prompt, full) && full.size() <= DIALOG_BUFFER_CHARS) {
      go_to(full.c_str());
    }
  }
  return place;
}

void dialog_file_leave(const DialogFilePlace& place) {
  if (!place.known) return;
  go_to(place.directory);
  dos::set_current_drive(place.drive);
}

bool dialog_file_pattern(DialogBox* dialog, DialogItem* field) {
  if (!has_wildcard(dialog_read_string(dialog, field)) || dialog_wildcard_exits != 0) return false;
  reread_lists(dialog, field);
  dialog_select_all(dialog, field);
  dialog_move_focus(dialog, 0, 0, 0);
  redraw_lists(dialog);
  return true;
}

void dialog_file_change(DialogBox* dialog, DialogItem* dir_list) {
  DialogBox* d = dialog;
  if (dir_list->status < 0 || dir_list->status >= d->num_items) return;
  DialogItem* field = &d->item[dir_list->status];
  DialogItem* message = d->path_item;
  if (!dialog_is_string(field) || message == nullptr || message->prompt == nullptr) return;

  const char* text = dialog_read_string(d, field);
  std::memcpy(path_scratch, text, strnlen(text, DIALOG_BUFFER_CHARS) + 1);
  path_scratch[DIALOG_BUFFER_CHARS] = '\0';
  if (path_scratch[0] != '\0' && path_scratch[1] == ':') {
    // A drive that cannot be read (no disk) leaves the one before current.
    const int before = dos::current_drive();
    const int drive = dialog_fold(static_cast<unsigned char>(path_scratch[0])) - 'A';
    if (dos::set_current_drive(drive) && !directory_readable()) dos::set_current_drive(before);
    blank_message(d, message);
    read_current_directory(message->prompt, kShownDirectory);
  } else {
    dos::change_directory(path_scratch);
    blank_message(d, message);
    if (!read_current_directory(message->prompt, kShownDirectory)) {
      std::memcpy(path_scratch, message->prompt, std::strlen(message->prompt) + 1);
      dos::change_directory(path_scratch);
    }
  }

  char* name = d->buffer[field->buf_id];
  if (!has_wildcard(name)) {
    std::strcpy(name, "*.*");
    const int b = field->buf_id;
    d->buf_select[b] = -1;
    d->buf_selbase[b] = 0;
    d->buf_seltarget[b] = 3;
    d->buf_cursor[b] = 0;
  }
  reread_lists(d, field);
  mouse_hide();
  dialog_draw_item(d, message);
  dialog_draw_item(d, field);
  redraw_lists(d);
  mouse_show();
  dialog_move_focus(d, 0, 0, 0);
}
