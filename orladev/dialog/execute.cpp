// Running a dialog: the event loop paced on the timer tick, key handling by
// item kind, hot keys, focus movement, check boxes and radio groups, buttons,
// the mouse stroke, the callbacks, and the drawing of every item kind.
#include <cstdlib>
#include <cstring>

#include "orladev/dialog/engine.h"
#include "orladev/dialog/file_engine.h"
#include "orladev/system/cursor.h"
#include "orladev/system/keys.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"

DialogMouseCallback dialog_mouse_callback = nullptr;
std::int16_t dialog_mouse_callback_flag = 0;
DialogPageCallback dialog_page_callback = nullptr;
std::int16_t dialog_stroke = -1;
std::int16_t dialog_radio_restore = -1;
std::int16_t dialog_list_callback_switch = 0;

namespace {

constexpr int KEY_CTRL_Q = 0x11;

std::int16_t s16(int v) {
  return static_cast<std::int16_t>(v);
}

bool is_printable(int key) {
  return key >= 0x20 && key <= 0x7E;
}

bool is_radio(const DialogItem* item) {
  return item->type == DIALOG_CHECKBOX && (item->status & DIALOG_RADIO);
}

void toggle_quicksearch() {
  dialog_quicksearch_flag = dialog_quicksearch_flag == 0 ? 1 : 0;
}

// Escape: the cancel item becomes the focus (without drawing) and the dialog ends.
void escape(DialogBox* d) {
  if (d->cancel_item != nullptr) d->active_item = d->cancel_item->id;
  dialog_end(d);
}

void choose_default(DialogBox* d) {
  if (d->default_item != nullptr) d->active_item = d->default_item->id;
  dialog_end(d);
}

// Escape and the Tab keys act alike whatever item has the focus.
bool focus_key(DialogBox* d, int key) {
  switch (key) {
    case KEY_ESC:
      escape(d);
      return true;
    case KEY_TAB:
      dialog_move_focus(d, 1, 0, 1);
      return true;
    case KEY_SHIFT_TAB:
      dialog_move_focus(d, -1, 0, 1);
      return true;
    default:
      return false;
  }
}

void string_key(DialogBox* d, DialogItem* f, int key) {
  if (focus_key(d, key)) return;
  switch (key) {
    case KEY_UP:
      dialog_move_focus(d, -1, 0, 0);
      return;
    case KEY_DOWN:
      dialog_move_focus(d, 1, 0, 0);
      return;
    case KEY_ENTER:
      // A pattern in a file-name field filters the file list instead.
      if (f->type == DIALOG_FILENAME && dialog_file_pattern(d, f)) return;
      dialog_end(d);
      return;
    case KEY_CTRL_Q:
      toggle_quicksearch();
      return;
    case KEY_BACKSPACE:
    case KEY_DEL:
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END:
    case KEY_INS:
      dialog_field_key(d, f, key);
      return;
    case KEY_PGUP:
    case KEY_PGDN:
      if (dialog_page_callback != nullptr) {
        dialog_page_callback(d, f, key);
        // The field is entered again: its whole text selected, cursor at the end.
        DialogItem* now = &d->item[d->active_item];
        if (dialog_is_string(now)) dialog_select_all(d, now);
        dialog_redraw_item(d, now, 0);
        dialog_place_cursor(d);
      }
      return;
    default:
      break;
  }
  if (is_printable(key)) {
    dialog_field_key(d, f, key);
  } else if (key >= 0x100) {
    const int fixed = keys_fix_alt(key);
    if (fixed != key) dialog_hotkey(d, fixed);
  }
}

void other_key(DialogBox* d, DialogItem* f, int key) {
  if (focus_key(d, key)) return;
  const bool list = dialog_is_list(f);
  switch (key) {
    case KEY_SPACE:
      if (f->type == DIALOG_CHECKBOX) {
        dialog_toggle_checkbox(d, f);
      } else if (f->type == DIALOG_BUTTON) {
        dialog_end(d);
      }
      return;
    case KEY_ENTER:
      if (f->type == DIALOG_BUTTON) {
        dialog_end(d);
      } else if (f->type == DIALOG_DIR_LIST) {
        dialog_file_change(d, f);
      } else {
        choose_default(d);
      }
      return;
    case KEY_CTRL_Q:
      toggle_quicksearch();
      return;
    case KEY_UP:
    case KEY_DOWN:
      if (list) {
        dialog_list_key(d, f, key);
      } else {
        dialog_move_focus(d, key == KEY_UP ? -1 : 1, 0, 0);
      }
      return;
    case KEY_LEFT:
    case KEY_RIGHT:
      if (list) {
        dialog_list_key(d, f, key);
      } else {
        dialog_go_sideways(d, key == KEY_LEFT ? -1 : 1);
      }
      return;
    case KEY_PGUP:
    case KEY_PGDN:
      if (list) dialog_list_key(d, f, key);
      return;
    default:
      break;
  }
  const int fixed = keys_fix_alt(key);
  if (is_printable(fixed)) dialog_hotkey(d, fixed);
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

void dialog_end(DialogBox* dialog) {
  dialog->status = s16(dialog->status | DIALOG_ENDING);
}

void dialog_set_checkbox_callback(DialogBox* dialog, DialogCheckboxCallback callback) {
  dialog->checkbox_callback = callback;
}

void dialog_set_mouse_callback(int flag, DialogMouseCallback callback) {
  dialog_mouse_callback_flag = s16(flag);
  dialog_mouse_callback = callback;
}

void dialog_set_page_callback(DialogPageCallback callback) {
  dialog_page_callback = callback;
}

void dialog_set_list_callback(DialogBox* dialog, DialogListCallback callback) {
  dialog->callback = callback;
}

void dialog_handle_key(DialogBox* dialog, int key) {
  DialogItem* f = &dialog->item[dialog->active_item];
  if (dialog_is_string(f)) {
    string_key(dialog, f, key);
  } else {
    other_key(dialog, f, key);
  }
}

void dialog_hotkey(DialogBox* dialog, int key) {
  const int folded = dialog_fold(key);
  for (int i = 0; i < dialog->num_items; ++i) {
    const int k = dialog->item[i].keystroke;
    if (k == 0 || dialog_fold(k) != folded) continue;
    dialog_move_focus(dialog, i - dialog->active_item, 0, 0);
    DialogItem* now = &dialog->item[dialog->active_item];
    if (now->type == DIALOG_CHECKBOX) {
      dialog_toggle_checkbox(dialog, now);
    } else if (now->type == DIALOG_BUTTON) {
      dialog_end(dialog);
    }
  }
}

void dialog_move_focus(DialogBox* dialog, int d, int pressed, int skip_group) {
  const int n = dialog->num_items;
  if (n <= 0) return;
  const int o = dialog->active_item;
  DialogItem* old = &dialog->item[o];
  const int b = dialog->active_button;

  if (d != 0) {
    int a = o;
    bool found = false;
    // At most one round over the table: a dialog without any item that can
    // take the focus keeps it where it was.
    for (int tries = 0; tries < n && !found; ++tries) {
      a += d;
      if (a < 0) a = n - 1;
      if (a >= n) a = 0;
      const DialogItem* it = &dialog->item[a];
      const bool skip =
          it->type == DIALOG_MESSAGE || (skip_group && it->type == DIALOG_CHECKBOX &&
                                         old->type == DIALOG_CHECKBOX && it->class_ == old->class_);
      found = !skip;
    }
    dialog->active_item = s16(found ? a : o);
  }

  DialogItem* now = &dialog->item[dialog->active_item];
  if (d != 0 && !pressed && dialog_is_string(now)) dialog_select_all(dialog, now);
  if (now->type == DIALOG_BUTTON) dialog->active_button = dialog->active_item;

  if (dialog->active_item == o) {
    dialog_redraw_item(dialog, now, pressed);
    // Focus placed straight on another button: only one shows bright brackets.
    if (dialog->active_button != b && b >= 0 && b < n)
      dialog_redraw_item(dialog, &dialog->item[b], 0);
  } else {
    dialog_redraw_item(dialog, old, 0);
    dialog_redraw_item(dialog, now, pressed);
    if (o == b && now->type != DIALOG_BUTTON && dialog->default_item != nullptr) {
      dialog->active_button = dialog->default_item->id;
      dialog_redraw_item(dialog, dialog->default_item, 0);
      if (b >= 0 && b < n) dialog_redraw_item(dialog, &dialog->item[b], 0);
    } else if (o != b && dialog->active_button != b && b >= 0 && b < n) {
      dialog_redraw_item(dialog, &dialog->item[b], 0);
    }
  }
  dialog_place_cursor(dialog);
}

void dialog_go_sideways(DialogBox* dialog, int direction) {
  const int s = sign(direction);
  const DialogItem* f = &dialog->item[dialog->active_item];
  int best = -1;
  int best_dx = 0;
  int best_dy = 0;
  for (int i = 0; i < dialog->num_items; ++i) {
    const DialogItem* it = &dialog->item[i];
    if (i == dialog->active_item || it->type == DIALOG_MESSAGE) continue;
    const int dx = it->x - f->x;
    const int dy = it->y - f->y;
    if (sign(dx) != s || dy > 0) continue;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    if (best < 0 || adx < best_dx || (adx == best_dx && ady < best_dy)) {
      best = i;
      best_dx = adx;
      best_dy = ady;
    }
  }
  if (best >= 0) {
    dialog_move_focus(dialog, best - dialog->active_item, 0, 0);
  } else {
    dialog_move_focus(dialog, s, 0, 1);
  }
}

void dialog_toggle_checkbox(DialogBox* dialog, DialogItem* item) {
  if (is_radio(item) && (item->status & DIALOG_CHECKED)) return;
  item->status = s16(item->status ^ DIALOG_CHECKED);
  dialog_move_focus(dialog, 0, 0, 0);
  dialog_draw_mark(dialog, item);
  if (item->status & DIALOG_CHECKED) {
    for (int i = 0; i < dialog->num_items; ++i) {
      DialogItem* other = &dialog->item[i];
      if (other == item || other->type != DIALOG_CHECKBOX || other->class_ != item->class_)
        continue;
      if (other->status & DIALOG_CHECKED) {
        other->status = s16(other->status & ~DIALOG_CHECKED);
        dialog_draw_mark(dialog, other);
      }
    }
  }
  if (dialog->checkbox_callback != nullptr && dialog->checkbox_callback(dialog, item) != 0) {
    dialog_end(dialog);
    dialog_error = DIALOG_ERR_CALLBACK;
  }
}

void dialog_set_stroke_type(DialogBox* dialog, int index, int toggle) {
  dialog_stroke = s16(index);
  if (toggle) dialog_toggle_checkbox(dialog, &dialog->item[index]);
}

// ---- drawing -------------------------------------------------------------------------

void dialog_draw_button(DialogBox* d, DialogItem* item, int pressed) {
  const int row = item->y == DIALOG_BUTTON_ROW ? d->window.lr_y - 1 : d->base_y + item->y;
  const int x = d->base_x + item->x;
  const char* label = item->prompt ? item->prompt : "";
  mouse_hide();
  if (pressed) {
    const int c = d->select_color;
    int col = screen_put(c, c, x, row, "<");
    col = screen_put(c, c, col, row, label);
    screen_put(c, c, col, row, ">");
  } else {
    const int bracket = d->active_button == item->id ? d->hilite_color : d->normal_color;
    int col = screen_put(bracket, bracket, x, row, "<");
    col = screen_put(d->normal_color, d->hilite_color, col, row, label);
    screen_put(bracket, bracket, col, row, ">");
  }
  mouse_show();
}

void dialog_draw_mark(DialogBox* d, DialogItem* item) {
  const bool grey = item->status & DIALOG_GREYED;
  const int color = grey ? dialog_dim_color : d->normal_color;
  char mark[2] = {' ', '\0'};
  if (item->status & DIALOG_CHECKED) mark[0] = is_radio(item) ? '\x07' : 'X';
  mouse_hide();
  screen_put(color, color, d->base_x + item->x2, d->base_y + item->y, mark);
  mouse_show();
}

void dialog_draw_item(DialogBox* d, DialogItem* item) {
  const int x = d->base_x + item->x;
  const int y = d->base_y + item->y;
  mouse_hide();
  switch (item->type) {
    case DIALOG_BUTTON:
      dialog_draw_button(d, item, 0);
      break;
    case DIALOG_CHECKBOX: {
      const bool grey = item->status & DIALOG_GREYED;
      const int normal = grey ? dialog_dim_color : d->normal_color;
      const int hilite = grey ? dialog_dim_color : d->hilite_color;
      const bool radio = is_radio(item);
      screen_put(normal, normal, x, y, radio ? "(" : "[");
      screen_put(normal, normal, x + 2, y, radio ? ") " : "] ");
      screen_put(normal, hilite, x + 4, y, item->prompt ? item->prompt : "");
      dialog_draw_mark(d, item);
      break;
    }
    case DIALOG_MESSAGE:
      if (item->prompt != nullptr) {
        screen_put(d->normal_color, d->hilite_color, x, y, item->prompt);
      } else {
        window_line_across(&d->window, y);
      }
      break;
    case DIALOG_STRING:
    case DIALOG_FILENAME:
    case DIALOG_LISTBASED: {
      const int open = screen_put(d->normal_color, d->hilite_color, x, y, item->prompt);
      screen_put(d->normal_color, d->normal_color, open, y, "[");
      screen_put(d->normal_color, d->normal_color, open + 1 + item->buf_width, y, "]");
      dialog_draw_edit_area(d, item);
      break;
    }
    default:
      if (dialog_is_list(item)) dialog_draw_list(d, item);
      break;
  }
  mouse_show();
}

void dialog_redraw_item(DialogBox* d, DialogItem* item, int pressed) {
  if (dialog_is_string(item)) {
    if (item->id != d->active_item) d->buf_select[item->buf_id] = 0;
    dialog_draw_edit_area(d, item);
  } else if (item->type == DIALOG_CHECKBOX) {
    dialog_draw_mark(d, item);
  } else if (item->type == DIALOG_BUTTON) {
    dialog_draw_button(d, item, pressed);
  } else if (dialog_is_list(item)) {
    dialog_draw_list_entries(d, item);
  }
}

void dialog_place_cursor(DialogBox* d) {
  const DialogItem* f = &d->item[d->active_item];
  if (dialog_is_string(f)) {
    cursor_set_pos(d->base_x + f->x2 + d->buf_cursor[f->buf_id], d->base_y + f->y);
  } else if (f->type == DIALOG_BUTTON && f->y == DIALOG_BUTTON_ROW) {
    cursor_set_pos(d->base_x + f->x2, d->window.lr_y - 1);
  } else if (dialog_is_list(f)) {
    dialog_list_cursor(d, &d->item[d->active_item]);
  } else {
    cursor_set_pos(d->base_x + f->x2, d->base_y + f->y);
  }
}

void dialog_show_all(DialogBox* dialog) {
  if (!(dialog->status & DIALOG_LAID_OUT)) {
    dialog_layout(dialog);
    dialog->status = s16(dialog->status | DIALOG_LAID_OUT);
  }
  mouse_hide();
  if (!(dialog->status & DIALOG_OPEN)) {
    window_create(&dialog->window);
    dialog->status = s16(dialog->status | DIALOG_OPEN);
  }
  window_wipe(&dialog->window);
  window_color(&dialog->window, dialog->normal_color);
  window_draw_box(&dialog->window, 1);
  window_shadow(&dialog->window);
  if (dialog->button_flag) window_line_across(&dialog->window, dialog->window.lr_y - 2);
  for (int i = 0; i < dialog->num_items; ++i) dialog_draw_item(dialog, &dialog->item[i]);
  mouse_show();
}

// ---- mouse -----------------------------------------------------------------------------

int dialog_hit_item(DialogBox* d, DialogItem* item) {
  const int mx = mouse_x;
  const int my = mouse_y;
  if (dialog_is_string(item)) {
    const int x0 = d->base_x + item->x2;
    return my == d->base_y + item->y && mx >= x0 && mx <= x0 + item->buf_width;
  }
  if (item->type == DIALOG_CHECKBOX || item->type == DIALOG_BUTTON) {
    const int x0 = d->base_x + item->x;
    const int x1 = x0 + item->width - 1;
    if (mx < x0 || mx > x1) return 0;
    if (item->type == DIALOG_BUTTON && item->y == DIALOG_BUTTON_ROW) {
      return my == d->window.lr_y - 1 || my == d->window.lr_y;
    }
    return my == d->base_y + item->y;
  }
  if (dialog_is_list(item)) {
    const DialogList* l = dialog_list_of(d, item);
    if (l->elements <= 0) return 0;
    if (mx == l->window.lr_x && my == l->window.lr_y) return 0;
    return mx >= l->base_x && mx <= l->window.lr_x && my >= l->base_y && my <= l->window.lr_y;
  }
  return 0;
}

namespace {

// The checked member of the radio group of `item`, or -1.
int checked_member(DialogBox* d, const DialogItem* item) {
  for (int i = 0; i < d->num_items; ++i) {
    const DialogItem* it = &d->item[i];
    if (it->type == DIALOG_CHECKBOX && it->class_ == item->class_ &&
        (it->status & DIALOG_CHECKED)) {
      return i;
    }
  }
  return -1;
}

// The press and drag rules for the items under the mouse.
void stroke_items(DialogBox* d, bool press) {
  for (int i = 0; i < d->num_items; ++i) {
    DialogItem* it = &d->item[i];
    if (!dialog_hit_item(d, it)) continue;
    if (press) {
      if (is_radio(it)) {
        dialog_radio_restore = s16(checked_member(d, it));
        dialog_set_stroke_type(d, i, 1);
      } else {
        dialog_set_stroke_type(d, i, 0);
      }
    } else if (dialog_stroke >= 0 && dialog_stroke != i) {
      const DialogItem* cur = &d->item[dialog_stroke];
      if (cur->type == DIALOG_BUTTON && it->type == DIALOG_BUTTON) {
        dialog_stroke = s16(i);
      } else if (cur->type == DIALOG_CHECKBOX && it->type == DIALOG_CHECKBOX &&
                 (cur->status & DIALOG_RADIO) == (it->status & DIALOG_RADIO)) {
        if (is_radio(it)) {
          if (it->class_ == cur->class_) {
            dialog_stroke = s16(i);
            if (!mouse_stop_stroke) dialog_toggle_checkbox(d, it);
          }
        } else {
          dialog_stroke = s16(i);
        }
      }
    }
    if (i == dialog_stroke) break;
  }
}

}  // namespace

void dialog_mouse_stroke(DialogBox* d) {
  mouse_init_cycle();
  dialog_stroke = -1;
  mouse_stroke_going = 0;
  dialog_list_stroke_reset();
  dialog_radio_restore = -1;

  do {
    mouse_begin_cycle(0);
    const bool press = mouse_start_stroke != 0;
    const bool repeating = dialog_stroke <= LIST_PREV || dialog_list_stroke_state.repeat_flag;
    if (mouse_changed || repeating) {
      stroke_items(d, press);
      int target = -1;
      if (dialog_stroke >= 0) {
        DialogItem* it = &d->item[dialog_stroke];
        if (dialog_is_string(it)) {
          dialog_field_stroke(d, it);
        } else if (dialog_is_list(it)) {
          dialog_list_stroke(d, it, press);
        }
      } else if (dialog_stroke <= LIST_DRAG) {
        dialog_scrollbar_step(d, press);
      }
      if (dialog_stroke >= 0) {
        target = dialog_stroke;
      } else if (dialog_stroke <= LIST_DRAG) {
        target = dialog_list_stroke_state.list_item;
      }
      if (target >= 0 && !(d->status & DIALOG_ENDING)) {
        dialog_move_focus(d, target - d->active_item, 1, 0);
      }
    }
    mouse_end_cycle(0, 1);
  } while (mouse_stroke_going && !(d->status & DIALOG_ENDING));

  // The focus item is drawn released again (a list tells its callback).
  dialog_list_callback_switch = 1;
  dialog_move_focus(d, 0, 0, 0);
  dialog_list_callback_switch = 0;

  if (dialog_stroke >= 0) {
    DialogItem* it = &d->item[dialog_stroke];
    if (dialog_hit_item(d, it)) {
      if (it->type == DIALOG_CHECKBOX) {
        dialog_toggle_checkbox(d, it);
      } else if (it->type == DIALOG_BUTTON) {
        dialog_end(d);
      }
    } else if (dialog_radio_restore >= 0 && is_radio(&d->item[dialog_radio_restore])) {
      dialog_toggle_checkbox(d, &d->item[dialog_radio_restore]);
      dialog_draw_mark(d, &d->item[dialog_radio_restore]);
    }
  }
}

DialogItem* dialog_execute(DialogBox* dialog, KeyBuffer* keys, DialogItem* focus,
                           DialogItem* default_item) {
  dialog_list_callback_switch = 0;
  KeyBuffer local{};
  if (keys == nullptr) keys = &local;
  DialogFilePlace place;
  const bool file_dialog = dialog->status & DIALOG_HAS_FILENAME;
  if (file_dialog) place = dialog_file_enter(dialog);

  if (dialog->cancel_item == nullptr) dialog->cancel_item = default_item;
  dialog->default_item = default_item != nullptr ? default_item : dialog->cancel_item;
  if (dialog->default_item != nullptr) dialog->active_button = dialog->default_item->id;
  if (focus != nullptr) dialog->active_item = focus->id;

  bool ended_by_callback = false;
  dialog_show_all(dialog);
  dialog_move_focus(dialog, 0, 0, 0);
  mouse_init_cycle();

  while (!(dialog->status & DIALOG_ENDING)) {
    mouse_begin_cycle(1);
    keys_fill_buffer(keys);
    const int key = keys_read_buffer(keys);
    if (key != 0) dialog_handle_key(dialog, key);

    if (mouse_status == 0) mouse_button = -1;
    if (!(dialog->status & DIALOG_ENDING) && mouse_button != -1 && mouse_start_stroke) {
      const WindowBox& w = dialog->window;
      const bool same_mode = screen_video_mode == MOUSE_VIDEO_MODE;
      if (same_mode && mouse_in_box(w.ul_x, w.ul_y, w.lr_x, w.lr_y)) {
        dialog_mouse_stroke(dialog);
      } else if (dialog_mouse_callback != nullptr &&
                 (!same_mode || dialog_mouse_callback_flag == 0)) {
        if (dialog_mouse_callback(mouse_button, mouse_status, mouse_x, mouse_y, MOUSE_VIDEO_MODE) !=
            0) {
          dialog_end(dialog);
          dialog_error = DIALOG_ERR_CALLBACK;
          ended_by_callback = true;
        }
      }
    }
    const bool ending = dialog->status & DIALOG_ENDING;
    mouse_end_cycle(!ending && mouse_stroke_going == 0, 1);
  }
  if (file_dialog) dialog_file_leave(place);
  if (ended_by_callback) return nullptr;
  return &dialog->item[dialog->active_item];
}
