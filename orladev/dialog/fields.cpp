// String fields: the edit area, cursor and selection, insert and overtype
// typing, mouse selection, and the quick search that completes a list-linked
// field from its list.
#include <cstring>

#include "orladev/dialog/engine.h"
#include "orladev/system/clamp.h"
#include "orladev/system/cursor.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"

std::int16_t dialog_quicksearch_flag = -1;

namespace {

std::int16_t s16(int v) {
  return static_cast<std::int16_t>(v);
}

bool is_letter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_upper(int c) {
  return c >= 'A' && c <= 'Z';
}
int to_lower(int c) {
  return is_upper(c) ? c + 0x20 : c;
}

// Largest cursor that moves may reach: one left of the field's end.
int cursor_limit(const DialogItem* f) {
  return f->buf_width > 0 ? f->buf_width - 1 : 0;
}

void redraw_and_place(DialogBox* d, DialogItem* f) {
  dialog_draw_edit_area(d, f);
  dialog_place_cursor(d);
}

}  // namespace

int dialog_text_length(const DialogBox* dialog, const DialogItem* field) {
  return static_cast<int>(strnlen(dialog->buffer[field->buf_id], DIALOG_BUFFER_CHARS));
}

void dialog_select_all(DialogBox* dialog, DialogItem* field) {
  const int b = field->buf_id;
  const int n = dialog_text_length(dialog, field);
  dialog->buf_select[b] = -1;
  dialog->buf_selbase[b] = 0;
  dialog->buf_seltarget[b] = s16(n);
  dialog->buf_cursor[b] = s16(n);
}

void dialog_draw_edit_area(DialogBox* d, DialogItem* f) {
  const int b = f->buf_id;
  const char* text = d->buffer[b];
  const int n = dialog_text_length(d, f);
  const bool shown = d->buf_select[b] == -1 && f->id == d->active_item;
  const int lo = d->buf_selbase[b] < d->buf_seltarget[b] ? d->buf_selbase[b] : d->buf_seltarget[b];
  const int hi = d->buf_selbase[b] < d->buf_seltarget[b] ? d->buf_seltarget[b] : d->buf_selbase[b];
  const int x0 = d->base_x + f->x2;
  const int y = d->base_y + f->y;
  mouse_hide();
  for (int i = 0; i < f->buf_width; ++i) {
    std::uint8_t* cell = screen_cell(x0 + i, y);
    if (cell == nullptr) continue;
    cell[0] = i < n ? static_cast<std::uint8_t>(text[i]) : ' ';
    const bool selected = shown && i >= lo && i < hi;
    cell[1] = static_cast<std::uint8_t>(selected ? d->select_color : d->normal_color);
  }
  mouse_show();
}

void dialog_deselect(DialogBox* dialog, DialogItem* field) {
  const int b = field->buf_id;
  if (!dialog->buf_select[b]) return;
  dialog->buf_select[b] = 0;
  if (dialog->buf_selbase[b] != dialog->buf_seltarget[b]) dialog_draw_edit_area(dialog, field);
}

void dialog_delete_selection(DialogBox* dialog, DialogItem* field) {
  const int b = field->buf_id;
  if (!dialog->buf_select[b]) return;
  dialog_deselect(dialog, field);
  const int base = dialog->buf_selbase[b];
  const int target = dialog->buf_seltarget[b];
  if (base == target) return;
  int lo = base < target ? base : target;
  int hi = (base < target ? target : base) - 1;
  const int n = dialog_text_length(dialog, field);
  if (lo >= n) lo = n - 1;
  if (hi >= n) hi = n - 1;
  if (lo < 0 || hi < 0 || lo > hi) return;
  char* text = dialog->buffer[b];
  std::memmove(text + lo, text + hi + 1, static_cast<std::size_t>(n - hi));
  dialog->buf_cursor[b] = s16(lo);
  dialog_draw_edit_area(dialog, field);
}

void dialog_field_key(DialogBox* d, DialogItem* f, int key) {
  const int b = f->buf_id;
  const int w = f->buf_width;
  char* text = d->buffer[b];
  switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END: {
      dialog_deselect(d, f);
      int c = d->buf_cursor[b];
      if (key == KEY_LEFT) c -= 1;
      if (key == KEY_RIGHT) c += 1;
      if (key == KEY_HOME) c = 0;
      if (key == KEY_END) c = dialog_text_length(d, f);
      d->buf_cursor[b] = s16(clamp_to(c, 0, cursor_limit(f)));
      dialog_place_cursor(d);
      return;
    }
    case KEY_INS:
      cursor_toggle_insert();
      return;
    case KEY_DEL:
      if (!d->buf_select[b] && d->buf_cursor[b] < dialog_text_length(d, f)) {
        d->buf_select[b] = -1;
        d->buf_selbase[b] = d->buf_cursor[b];
        d->buf_seltarget[b] = s16(d->buf_cursor[b] + 1);
      }
      dialog_delete_selection(d, f);
      dialog_place_cursor(d);
      break;
    case KEY_BACKSPACE: {
      if (d->buf_selbase[b] <= d->buf_cursor[b] && d->buf_seltarget[b] <= d->buf_cursor[b]) {
        dialog_deselect(d, f);
      }
      dialog_delete_selection(d, f);
      const int c = d->buf_cursor[b];
      if (c > 0) {
        const int n = dialog_text_length(d, f);
        if (c <= n) std::memmove(text + c - 1, text + c, static_cast<std::size_t>(n - c + 1));
        d->buf_cursor[b] = s16(c - 1);
        dialog_draw_edit_area(d, f);
      }
      dialog_place_cursor(d);
      break;
    }
    default: {
      if (key < 0x20 || key > 0x7E) return;
      if (d->buf_select[b]) dialog_delete_selection(d, f);
      int n = dialog_text_length(d, f);
      // The cursor never stands past the field, so nothing lands past the
      // buffer's 80 characters whatever the cursor was set to.
      int c = clamp_to(d->buf_cursor[b], 0, w);
      if (c > n) {
        std::memset(text + n, ' ', static_cast<std::size_t>(c - n));
        text[c] = '\0';
        n = c;
      }
      if (c == n) {
        if (n < w) {
          text[n] = static_cast<char>(key);
          text[n + 1] = '\0';
          ++c;
        }
      } else if (cursor_mode == 3) {
        text[c] = static_cast<char>(key);
        ++c;
      } else if (n < w) {
        std::memmove(text + c + 1, text + c, static_cast<std::size_t>(n - c + 1));
        text[c] = static_cast<char>(key);
        ++c;
      }
      d->buf_cursor[b] = s16(c);
      if (w == 1) {
        d->buf_select[b] = -1;
        d->buf_selbase[b] = 0;
        d->buf_seltarget[b] = 1;
        d->buf_cursor[b] = 0;
      }
      redraw_and_place(d, f);
      break;
    }
  }
  if (f->type == DIALOG_FILENAME || f->type == DIALOG_LISTBASED) dialog_quick_search(d, f);
}

void dialog_field_stroke(DialogBox* d, DialogItem* f) {
  if (mouse_y != d->base_y + f->y) return;
  const int b = f->buf_id;
  const int c = clamp_to(mouse_x - f->x2 - d->base_x, 0, cursor_limit(f));
  d->buf_cursor[b] = s16(c);
  if (mouse_start_stroke) {
    if (f->id != d->active_item) {
      dialog_select_all(d, f);
      return;
    }
    d->buf_select[b] = -1;
    d->buf_selbase[b] = s16(c);
  }
  d->buf_seltarget[b] = s16(c);
}

void dialog_quick_search(DialogBox* d, DialogItem* f) {
  if (dialog_quicksearch_flag == 0) return;
  if (f->status < 0 || f->status >= d->num_items) return;
  DialogItem* list_item = &d->item[f->status];
  if (!dialog_is_list(list_item)) return;
  DialogList* list = dialog_list_of(d, list_item);
  const int b = f->buf_id;
  const int w = f->buf_width;
  char* text = d->buffer[b];
  const int t = dialog_text_length(d, f);

  int found = -1;
  for (int i = 0; i < list->elements && found < 0; ++i) {
    const char* entry = dialog_list_entry(list, i);
    int k = 0;
    while (k < t && entry[k] != '\0' &&
           dialog_fold(static_cast<unsigned char>(entry[k])) ==
               dialog_fold(static_cast<unsigned char>(text[k]))) {
      ++k;
    }
    if (k == t) found = i;
  }
  if (found < 0) return;

  list->picked_entry = s16(found);
  const int shown = list->rows * list->columns;
  if (found < list->base_entry || found >= list->base_entry + shown) {
    if (list->columns <= 1) {
      list->base_entry = s16(found);
    } else if (list->rows > 0) {
      while (found >= list->base_entry + shown)
        list->base_entry = s16(list->base_entry + list->rows);
      while (list->base_entry > found) {
        list->base_entry = s16(list->base_entry - list->rows);
        if (list->base_entry < 0) list->base_entry = 0;
      }
    }
  }
  dialog_list_callback_switch = 1;
  dialog_draw_list_entries(d, list_item);
  dialog_list_callback_switch = 0;

  // Complete: the typed characters stay as typed, the rest comes from the entry.
  char typed[DIALOG_BUFFER_CHARS + 1];
  std::memcpy(typed, text, static_cast<std::size_t>(t));
  const char* entry = dialog_list_entry(list, found);
  int n = 0;
  while (n < w && entry[n] != '\0') {
    text[n] = entry[n];
    ++n;
  }
  text[n] = '\0';
  std::memcpy(text, typed, static_cast<std::size_t>(t));

  int decider = 0;
  if (t > 1 && is_letter(static_cast<unsigned char>(text[1]))) {
    decider = static_cast<unsigned char>(text[1]);
  } else if (t > 0 && is_letter(static_cast<unsigned char>(text[0]))) {
    decider = static_cast<unsigned char>(text[0]);
  }
  if (decider != 0) {
    for (int i = t; i < n; ++i) {
      const int c = static_cast<unsigned char>(text[i]);
      if (!is_letter(c)) continue;
      text[i] = static_cast<char>(is_upper(decider) ? dialog_fold(c) : to_lower(c));
    }
  }

  d->buf_select[b] = -1;
  if (w == 1) {
    d->buf_selbase[b] = 0;
    d->buf_seltarget[b] = 1;
  } else {
    d->buf_selbase[b] = s16(t);
    d->buf_seltarget[b] = s16(n);
  }
  d->buf_cursor[b] = s16(w == 1 ? 0 : t);
  redraw_and_place(d, f);
}
