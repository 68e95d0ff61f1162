// Inside the dialog engine: the state shared by the execution loop, the
// string fields and the list boxes (one dialog runs at a time), and the
// operations they call on one another. Not for applications.
#pragma once

#include <cstdint>

#include "orladev/dialog/dialog.h"

// ---- colours and defaults ------------------------------------------------------

extern std::int16_t dialog_dim_color;  // greyed check boxes

// ---- execution state -------------------------------------------------------------

extern DialogMouseCallback dialog_mouse_callback;
extern std::int16_t dialog_mouse_callback_flag;
extern DialogPageCallback dialog_page_callback;
// What the mouse stroke is on: -1 nothing, 0 or more an item, -2 or less a
// scroll-bar code of a list.
extern std::int16_t dialog_stroke;
extern std::int16_t dialog_radio_restore;
// While non-zero, drawing a list's entries calls the dialog's list callback.
extern std::int16_t dialog_list_callback_switch;

// ---- list and scroll-bar stroke state --------------------------------------------

struct DialogListStroke {
  std::int16_t code;          // scroll-bar code of the stroke (-2 to -10), or 0
  std::int16_t list_item;     // id of the list item it belongs to
  std::uint32_t next_step;    // tick of the next scroll-bar step
  std::uint32_t slow_end;     // end of the slow repeat phase
  std::uint32_t repeat_time;  // next automatic scroll of a list drag
  std::uint32_t last_click;   // tick of the last press on an entry
  std::int16_t repeat_flag;   // -1 while a list drag scrolls by itself
  std::int16_t has_clicked;   // a press on an entry happened since start-up
};
extern DialogListStroke dialog_list_stroke_state;

// Scroll-bar and motion codes of lists.
inline constexpr int LIST_DRAG = -2;
inline constexpr int LIST_PREV = -3;
inline constexpr int LIST_NEXT = -4;
inline constexpr int LIST_PREV_COLUMN = -5;
inline constexpr int LIST_NEXT_COLUMN = -6;
inline constexpr int LIST_PAGE_UP = -7;
inline constexpr int LIST_PAGE_DOWN = -8;
inline constexpr int LIST_PAGE_LEFT = -9;
inline constexpr int LIST_PAGE_RIGHT = -10;

// ---- model ---------------------------------------------------------------------------

void dialog_layout(DialogBox* dialog);
// Folds a-z to A-Z, leaves everything else.
int dialog_fold(int c);

// ---- execution ---------------------------------------------------------------------

void dialog_end(DialogBox* dialog);
// Moves the focus by d items (the central operation); `pressed` draws the
// new item pressed, `skip_group` skips members of the old item's radio group.
void dialog_move_focus(DialogBox* dialog, int d, int pressed, int skip_group);
void dialog_handle_key(DialogBox* dialog, int key);
void dialog_hotkey(DialogBox* dialog, int key);
void dialog_redraw_item(DialogBox* dialog, DialogItem* item, int pressed);
void dialog_draw_item(DialogBox* dialog, DialogItem* item);
void dialog_draw_button(DialogBox* dialog, DialogItem* item, int pressed);
void dialog_draw_mark(DialogBox* dialog, DialogItem* item);
void dialog_place_cursor(DialogBox* dialog);
int dialog_hit_item(DialogBox* dialog, DialogItem* item);
void dialog_mouse_stroke(DialogBox* dialog);

// ---- string fields -------------------------------------------------------------------

inline bool dialog_is_string(const DialogItem* item) {
  return item->type >= DIALOG_STRING && item->type <= DIALOG_LISTBASED;
}
inline bool dialog_is_list(const DialogItem* item) {
  return item->type >= DIALOG_FILE_LIST && item->type <= DIALOG_LIST;
}
int dialog_text_length(const DialogBox* dialog, const DialogItem* field);
void dialog_select_all(DialogBox* dialog, DialogItem* field);
void dialog_draw_edit_area(DialogBox* dialog, DialogItem* field);
void dialog_deselect(DialogBox* dialog, DialogItem* field);
void dialog_delete_selection(DialogBox* dialog, DialogItem* field);
void dialog_field_key(DialogBox* dialog, DialogItem* field, int key);
void dialog_field_stroke(DialogBox* dialog, DialogItem* field);
void dialog_quick_search(DialogBox* dialog, DialogItem* field);

// ---- list boxes ------------------------------------------------------------------------

DialogList* dialog_list_of(DialogBox* dialog, DialogItem* list_item);
const char* dialog_list_entry(const DialogList* list, int entry);
void dialog_draw_list(DialogBox* dialog, DialogItem* list_item);
void dialog_draw_list_entries(DialogBox* dialog, DialogItem* list_item);
void dialog_list_cursor(DialogBox* dialog, DialogItem* list_item);
void dialog_list_motion(DialogList* list, int code);
void dialog_list_copy_pick(DialogBox* dialog, DialogItem* list_item);
void dialog_list_key(DialogBox* dialog, DialogItem* list_item, int key);
// One cycle of a mouse stroke on a list; `press` is the stroke's first cycle.
void dialog_list_stroke(DialogBox* dialog, DialogItem* list_item, bool press);
int dialog_scrollbar_hit(DialogList* list, int button, int previous, bool press);
void dialog_scrollbar_step(DialogBox* dialog, bool press);
// Resets the list repeat flag and scroll-bar timers at a stroke's start.
void dialog_list_stroke_reset();
