// Dialog boxes: one DialogBox record holds the window, up to 50 items, up to
// 16 edit buffers of 80 characters, up to 4 list boxes and a private string
// space from which every label and buffer is carved.
//
// A dialog is built in three steps: dialog_create, the dialog_add_ calls
// (each item places itself on the next free line or on the button row), then
// dialog_execute. The size and position are worked out once, when the dialog
// is first shown. Results are read with the dialog_read_ calls before
// dialog_destroy.
#pragma once

#include <cstdint>

#include "orladev/system/keys.h"
#include "orladev/window/window.h"

inline constexpr int DIALOG_MAX_ITEMS = 50;
inline constexpr int DIALOG_MAX_BUFFERS = 16;
inline constexpr int DIALOG_MAX_LISTS = 4;
inline constexpr int DIALOG_BUFFER_CHARS = 80;  // each buffer holds 80 + 1 bytes

// Item kinds (DialogItem::type).
inline constexpr int DIALOG_STRING = 1;
inline constexpr int DIALOG_FILENAME = 2;
inline constexpr int DIALOG_LISTBASED = 3;
inline constexpr int DIALOG_CHECKBOX = 4;
inline constexpr int DIALOG_BUTTON = 5;
inline constexpr int DIALOG_MESSAGE = 6;
inline constexpr int DIALOG_FILE_LIST = 7;
inline constexpr int DIALOG_DIR_LIST = 8;
inline constexpr int DIALOG_LIST = 9;

// Placement codes of the add operations.
inline constexpr int DIALOG_CENTER = -1;      // x: centred
inline constexpr int DIALOG_LEFT = -2;        // x: column 1 / next left button
inline constexpr int DIALOG_RIGHT = -3;       // x: right-aligned / next right button
inline constexpr int DIALOG_NEXT_LINE = -2;   // y: next free body line
inline constexpr int DIALOG_BUTTON_ROW = -1;  // y: the button row

// Check-box status bits.
inline constexpr int DIALOG_CHECKED = 0x01;
inline constexpr int DIALOG_RADIO = 0x40;
inline constexpr int DIALOG_GREYED = 0x80;

// Dialog status bits.
inline constexpr int DIALOG_OWN_SPACE = 0x04;
inline constexpr int DIALOG_HAS_FILENAME = 0x08;
inline constexpr int DIALOG_OPEN = 0x10;
inline constexpr int DIALOG_LAID_OUT = 0x20;
inline constexpr int DIALOG_ENDING = 0x40;
inline constexpr int DIALOG_OWN_RECORD = 0x80;

// dialog_error codes.
inline constexpr int DIALOG_ERR_ITEMS = -1;
inline constexpr int DIALOG_ERR_BUFFERS = -2;
inline constexpr int DIALOG_ERR_LISTS = -3;
inline constexpr int DIALOG_ERR_MEMORY = -4;
inline constexpr int DIALOG_ERR_CALLBACK = -5;
inline constexpr int DIALOG_ERR_SPACE = -6;

struct DialogItem {
  std::int16_t id;
  std::int16_t type;
  std::int16_t x;
  std::int16_t y;
  std::int16_t x2;  // active spot: edit area, check mark, first label letter
  std::int16_t width;
  std::int16_t buf_id;  // edit buffer (string kinds) or list box (list kinds)
  std::int16_t buf_width;
  std::int16_t status;
  std::int16_t keystroke;  // hot key as written in the label, 0 for none
  std::int16_t class_;     // radio group of a check box
  char* prompt;            // label inside the string space, or null
};

struct DialogList {
  char* list;  // the caller's element array
  WindowBox window;
  std::int16_t base_x;
  std::int16_t base_y;
  std::int16_t rows;
  std::int16_t columns;
  std::int16_t thumb;
  std::int16_t base_entry;
  std::int16_t picked_entry;
  std::int16_t entry_width;
  std::int16_t elements;
  std::int16_t element_offset;
  std::int16_t max_elements;
};

struct DialogBox;
using DialogListCallback = int (*)(DialogBox* dialog, DialogList* list);
using DialogCheckboxCallback = int (*)(DialogBox* dialog, DialogItem* item);
using DialogMouseCallback = int (*)(int button, int status, int x, int y, int video_mode);
using DialogPageCallback = int (*)(DialogBox* dialog, DialogItem* item, int key);

struct DialogBox {
  WindowBox window;
  std::int16_t base_x;
  std::int16_t base_y;
  std::int16_t width;
  std::int16_t normal_color;
  std::int16_t select_color;
  std::int16_t hilite_color;
  std::int16_t num_items;
  std::int16_t status;
  std::int16_t fill_marker;
  std::int16_t active_button;
  std::int16_t active_item;
  std::int16_t cursor_x;
  std::int16_t cursor_y;
  DialogListCallback callback;
  DialogCheckboxCallback checkbox_callback;
  DialogItem item[DIALOG_MAX_ITEMS];
  DialogItem* default_item;
  DialogItem* cancel_item;
  DialogItem* path_item;
  std::int16_t button_left;
  std::int16_t button_right;
  std::int16_t button_flag;
  std::int16_t buffers_allocated;
  char* buffer[DIALOG_MAX_BUFFERS];
  std::int16_t buf_cursor[DIALOG_MAX_BUFFERS];
  std::int16_t buf_selbase[DIALOG_MAX_BUFFERS];
  std::int16_t buf_seltarget[DIALOG_MAX_BUFFERS];
  std::int16_t buf_base_x[DIALOG_MAX_BUFFERS];
  std::int16_t buf_status[DIALOG_MAX_BUFFERS];
  std::int16_t buf_select[DIALOG_MAX_BUFFERS];
  std::int16_t lists_allocated;
  DialogList lists[DIALOG_MAX_LISTS];
  char* string_space;
  char* string_marker;
  std::int32_t string_space_remaining;
};

// Code of the last failure; never cleared by the library.
extern std::int16_t dialog_error;
// Quick search in list-linked fields: non-zero on (Ctrl-Q toggles it).
extern std::int16_t dialog_quicksearch_flag;

// ---- construction ----------------------------------------------------------

void dialog_set_colors(int normal, int select, int hilite, int dim);
void dialog_set_workspace_size(std::int32_t size);
void dialog_set_string_space(DialogBox* dialog, char* space, std::int32_t size);
DialogBox* dialog_create(int x, int y, int width, int normal, int select, int hilite,
                         DialogBox* storage);
DialogBox* dialog_create_default();
void dialog_destroy(DialogBox* dialog);
void dialog_destroy_persist(DialogBox* dialog);

DialogItem* dialog_add_button(DialogBox* dialog, int x, int y, const char* label);
DialogItem* dialog_add_checkbox(DialogBox* dialog, int x, int y, int checked, const char* label,
                                int class_);
void dialog_grey_checkbox(DialogItem* item);
DialogItem* dialog_add_message(DialogBox* dialog, int x, int y, const char* text);
void dialog_add_blank(DialogBox* dialog);
DialogItem* dialog_add_string(DialogBox* dialog, int x, int y, int width, const char* prompt,
                              const char* initial);
DialogItem* dialog_add_listbased(DialogBox* dialog, int x, int y, int width, const char* prompt,
                                 const char* initial, const char* label, char* array, int elements,
                                 int element_offset, int entry_width, int rows, int columns);
DialogItem* dialog_append_list(DialogBox* dialog, DialogItem* string_item, const char* label,
                               char* array, int elements, int element_offset, int entry_width,
                               int rows, int columns);

int dialog_read_checkbox(DialogBox* dialog, DialogItem* item);
char* dialog_read_string(DialogBox* dialog, DialogItem* item);
char* dialog_read_list(DialogBox* dialog, DialogItem* item);

// ---- execution ---------------------------------------------------------------

DialogItem* dialog_execute(DialogBox* dialog, KeyBuffer* keys, DialogItem* focus,
                           DialogItem* default_item);
void dialog_show_all(DialogBox* dialog);
void dialog_toggle_checkbox(DialogBox* dialog, DialogItem* item);
void dialog_go_sideways(DialogBox* dialog, int direction);
void dialog_set_stroke_type(DialogBox* dialog, int index, int toggle);
void dialog_set_checkbox_callback(DialogBox* dialog, DialogCheckboxCallback callback);
void dialog_set_mouse_callback(int flag, DialogMouseCallback callback);
void dialog_set_page_callback(DialogPageCallback callback);
void dialog_set_list_callback(DialogBox* dialog, DialogListCallback callback);
