// List boxes: drawing with the scroll bar and its thumb, motion codes, list
// keys, the mouse stroke on the entries (with double click and automatic
// scrolling beside the list) and the strokes on the scroll bar.
#include <cstring>

#include "orladev/dialog/engine.h"
#include "orladev/dialog/file_engine.h"
#include "orladev/system/clamp.h"
#include "orladev/system/cursor.h"
#include "orladev/system/files.h"
#include "orladev/system/mouse.h"
#include "orladev/system/timer.h"
#include "orladev/window/screen.h"
#include "orladev/window/scrollbar.h"
#include "orladev/window/window.h"

DialogListStroke dialog_list_stroke_state = {0, -1, 0, 0, 0, 0, 0, 0};

namespace {

std::int16_t s16(int v) {
  return static_cast<std::int16_t>(v);
}

// Repeat pacing of scroll-bar strokes, in BIOS ticks.
constexpr std::uint32_t kFirstRepeat = 7;
constexpr std::uint32_t kRepeatEvery = 2;
constexpr std::uint32_t kSlowPhase = 36;
constexpr std::uint32_t kDoubleClick = 5;

void set_attribute(int x, int y, int attribute) {
  if (std::uint8_t* cell = screen_cell(x, y)) cell[1] = static_cast<std::uint8_t>(attribute);
}

void set_char(int x, int y, std::uint8_t character) {
  if (std::uint8_t* cell = screen_cell(x, y)) cell[0] = character;
}

// One slot: the gap cell, the entry's cells and the cell behind it.
void draw_slot(const DialogList* l, int c, int r, int attribute, bool with_text) {
  const int ew = l->entry_width;
  const int x = l->base_x + c * (ew + 1);
  const int y = l->base_y + r;
  set_attribute(x, y, attribute);
  const int e = c * l->rows + l->base_entry + r;
  const char* text = (e >= 0 && e < l->elements) ? dialog_list_entry(l, e) : "";
  bool more = true;
  for (int i = 0; i < ew; ++i) {
    if (more && text[i] == '\0') more = false;
    if (std::uint8_t* cell = screen_cell(x + 1 + i, y)) {
      if (with_text) cell[0] = more ? static_cast<std::uint8_t>(text[i]) : ' ';
      cell[1] = static_cast<std::uint8_t>(attribute);
    }
  }
  set_attribute(x + ew + 1, y, attribute);
}

void draw_thumb(DialogList* l) {
  if (l->elements <= 0) return;
  const int p = l->picked_entry < 0 ? 0 : l->picked_entry;
  const WindowBox& w = l->window;
  const bool several = l->columns > 1;
  const int span = several ? w.lr_x - w.ul_x - 3 : w.lr_y - w.ul_y - 3;
  // A bar too short for a track has no thumb (its cells are the arrows).
  if (span <= 0) return;
  const int t = static_cast<int>(static_cast<long>(p) * span / l->elements);
  if (t == l->thumb) return;
  if (several) {
    if (l->thumb >= 0) set_char(w.ul_x + 2 + l->thumb, w.lr_y, SCROLL_TRACK);
    set_char(w.ul_x + 2 + t, w.lr_y, 0x08);
  } else {
    if (l->thumb >= 0) set_char(w.lr_x, w.ul_y + 2 + l->thumb, SCROLL_TRACK);
    set_char(w.lr_x, w.ul_y + 2 + t, 0x08);
  }
  l->thumb = s16(t);
}

DialogItem* field_of(DialogBox* d, DialogItem* list_item) {
  if (list_item->status < 0 || list_item->status >= d->num_items) return nullptr;
  DialogItem* field = &d->item[list_item->status];
  return dialog_is_string(field) ? field : nullptr;
}

// Slot under the mouse, scanned column by column, row by row; the entry
// index, or -1 when the mouse is beside the list.
int slot_under_mouse(const DialogList* l) {
  const int ew = l->entry_width;
  const bool several = l->columns > 1;
  for (int c = 0; c < l->columns; ++c) {
    for (int r = 0; r < l->rows; ++r) {
      const int x = l->base_x + c * (ew + 1);
      const int y = l->base_y + r;
      int x0 = x;
      int x1 = x + ew + 1;
      int y0 = y;
      int y1 = y;
      if (!several) {
        x0 = 0;
        x1 = screen_max_x;
      } else {
        if (r == 0) y0 = 0;
        if (r == l->rows - 1) y1 = screen_max_y;
      }
      if (mouse_x >= x0 && mouse_x <= x1 && mouse_y >= y0 && mouse_y <= y1) {
        return c * l->rows + l->base_entry + r;
      }
    }
  }
  return -1;
}

}  // namespace

DialogList* dialog_list_of(DialogBox* dialog, DialogItem* list_item) {
  return &dialog->lists[list_item->buf_id];
}

const char* dialog_list_entry(const DialogList* list, int entry) {
  return list->list + static_cast<long>(entry) * list->element_offset;
}

void dialog_draw_list(DialogBox* d, DialogItem* list_item) {
  DialogList* l = dialog_list_of(d, list_item);
  mouse_hide();
  window_wipe(&l->window);
  window_color(&l->window, d->normal_color);
  window_draw_box(&l->window, 1);
  if (l->columns <= 1) {
    window_vert_scrollbar(&l->window, d->normal_color);
  } else {
    window_horiz_scrollbar(&l->window, d->normal_color);
  }
  l->thumb = -1;  // the bar was drawn afresh: no thumb on it yet
  dialog_draw_list_entries(d, list_item);
  mouse_show();
}

void dialog_draw_list_entries(DialogBox* d, DialogItem* list_item) {
  DialogList* l = dialog_list_of(d, list_item);
  mouse_hide();
  // Every slot in the normal colour first, then the picked one as a bar of
  // entry width + 2 cells over its neighbours' shared edge cells.
  int picked_c = -1;
  int picked_r = -1;
  for (int c = 0; c < l->columns; ++c) {
    for (int r = 0; r < l->rows; ++r) {
      draw_slot(l, c, r, d->normal_color, true);
      if (c * l->rows + l->base_entry + r == l->picked_entry) {
        picked_c = c;
        picked_r = r;
      }
    }
  }
  if (picked_c >= 0) draw_slot(l, picked_c, picked_r, d->select_color, false);
  draw_thumb(l);
  mouse_show();
  if (d->callback != nullptr && dialog_list_callback_switch && d->callback(d, l) != 0) {
    dialog_end(d);
    dialog_error = DIALOG_ERR_CALLBACK;
  }
}

void dialog_list_cursor(DialogBox* d, DialogItem* list_item) {
  const DialogList* l = dialog_list_of(d, list_item);
  if (l->rows <= 0) return;
  int r = l->picked_entry - l->base_entry;
  if (l->picked_entry < l->base_entry) r = 0;
  const int c = r / l->rows;
  const int row = r - c * l->rows;
  cursor_set_pos(l->base_x + c * (l->entry_width + 1) + 1, l->base_y + row);
}

void dialog_list_motion(DialogList* l, int code) {
  if (l->picked_entry < 0) {
    l->picked_entry = l->base_entry;
    return;
  }
  if (l->rows <= 0) return;
  const int rows = l->rows;
  const int r = l->picked_entry - l->base_entry;
  const int c = r / rows;
  const int row = r % rows;
  const bool one = l->columns <= 1;
  int base = l->base_entry;
  int pick = l->picked_entry;
  const int n = l->elements;
  switch (code) {
    case LIST_PREV:
      if (row > 0) {
        --pick;
      } else if (one && base > 0) {
        --base;
        --pick;
      }
      break;
    case LIST_NEXT:
      if (row < rows - 1) {
        if (pick < n - 1) {
          ++pick;
        } else if (one && base < n - 1) {
          ++base;
        }
      } else if (one && base < n - 1) {
        ++base;
        ++pick;
        if (pick >= n) pick = n - 1;
      }
      break;
    case LIST_PREV_COLUMN:
      if (c > 0) {
        pick -= rows;
      } else if (!one && base > 0) {
        base = base - rows < 0 ? 0 : base - rows;
        pick = pick - rows < 0 ? 0 : pick - rows;
      }
      break;
    case LIST_NEXT_COLUMN:
      if (c < l->columns - 1) {
        pick += rows;
        if (pick >= n) pick = n - 1;
      } else if (!one && base < n - 1) {
        base += rows;
        pick += rows;
        if (base >= n) base -= rows;
        if (pick >= n) pick = n - 1;
      }
      break;
    case LIST_PAGE_UP:
      base -= rows;
      if (base < 0) {
        base = 0;
        pick = 0;
      } else {
        pick = pick - base < rows ? base : base + rows - 1;
      }
      break;
    case LIST_PAGE_DOWN:
      base += rows;
      if (base >= n) {
        base = pick = n - 1;
      } else {
        pick = base > pick ? base : base + rows - 1;
        if (pick >= n) pick = n - 1;
      }
      break;
    case LIST_PAGE_LEFT: {
      const int s = (l->columns - 1) * rows;
      base -= s;
      pick -= s;
      if (base < 0) base = 0;
      if (base > pick) pick = base;
      break;
    }
    case LIST_PAGE_RIGHT: {
      const int s = (l->columns - 1) * rows;
      if (base + s < n) {
        base += s;
        pick += s;
        if (pick >= n) pick = n - 1;
      } else {
        pick = n - 1;
      }
      break;
    }
    default:
      break;
  }
  l->base_entry = s16(base);
  l->picked_entry = s16(pick);
}

void dialog_list_copy_pick(DialogBox* d, DialogItem* list_item) {
  DialogList* l = dialog_list_of(d, list_item);
  DialogItem* field = field_of(d, list_item);
  if (field == nullptr || l->picked_entry < 0 || l->picked_entry >= l->elements) return;
  const int w = field->buf_width;
  char* text = d->buffer[field->buf_id];
  const char* entry = dialog_list_entry(l, l->picked_entry);
  std::memset(text, 0, static_cast<std::size_t>(w) + 1);
  for (int i = 0; i < w && entry[i] != '\0'; ++i) text[i] = entry[i];
  fileio_purge_trailing_spaces(text);
  dialog_draw_edit_area(d, field);
}

void dialog_list_key(DialogBox* d, DialogItem* list_item, int key) {
  DialogList* l = dialog_list_of(d, list_item);
  const bool several = l->columns > 1;
  int code = 0;
  switch (key) {
    case KEY_UP:
      code = LIST_PREV;
      break;
    case KEY_DOWN:
      code = LIST_NEXT;
      break;
    case KEY_LEFT:
      code = LIST_PREV_COLUMN;
      break;
    case KEY_RIGHT:
      code = LIST_NEXT_COLUMN;
      break;
    case KEY_PGUP:
      code = several ? LIST_PAGE_LEFT : LIST_PAGE_UP;
      break;
    case KEY_PGDN:
      code = several ? LIST_PAGE_RIGHT : LIST_PAGE_DOWN;
      break;
    default:
      return;
  }
  dialog_list_motion(l, code);
  dialog_list_copy_pick(d, list_item);
  dialog_list_callback_switch = 1;
  dialog_move_focus(d, 0, 0, 0);
  dialog_list_callback_switch = 0;
}

void dialog_list_stroke_reset() {
  dialog_list_stroke_state.repeat_flag = 0;
  dialog_list_stroke_state.code = 0;
  dialog_list_stroke_state.next_step = 0;
  dialog_list_stroke_state.slow_end = 0;
}

int dialog_scrollbar_hit(DialogList* l, int button, int previous, bool press) {
  const WindowBox& w = l->window;
  const bool several = l->columns > 1;
  int along;
  int first;
  int last;
  if (several) {
    if (mouse_y != w.lr_y || mouse_x < w.ul_x + 1 || mouse_x > w.lr_x - 1) return 0;
    along = mouse_x;
    first = w.ul_x;
    last = w.lr_x;
  } else {
    if (mouse_x != w.lr_x || mouse_y < w.ul_y + 1 || mouse_y > w.lr_y - 1) return 0;
    along = mouse_y;
    first = w.ul_y;
    last = w.lr_y;
  }
  if (along == first + 1) return several ? LIST_PREV_COLUMN : LIST_PREV;
  if (along == last - 1) return several ? LIST_NEXT_COLUMN : LIST_NEXT;
  const int p = along - first - 2;
  const int back = several ? LIST_PAGE_LEFT : LIST_PAGE_UP;
  const int forward = several ? LIST_PAGE_RIGHT : LIST_PAGE_DOWN;
  if (button == 0) {
    if (p < l->thumb || (p == l->thumb && previous == back && !press)) return back;
    if (p > l->thumb || (p == l->thumb && previous == forward && !press)) return forward;
  }
  return LIST_DRAG;
}

void dialog_scrollbar_step(DialogBox* d, bool press) {
  DialogListStroke& s = dialog_list_stroke_state;
  if (s.list_item < 0 || s.list_item >= d->num_items) return;
  DialogItem* list_item = &d->item[s.list_item];
  DialogList* l = dialog_list_of(d, list_item);
  const int code = dialog_stroke;

  const std::uint32_t now = timer_read_dos();
  if (press) {
    s.next_step = now + kFirstRepeat;
    s.slow_end = now + kSlowPhase;
  } else {
    if (code == LIST_DRAG && !mouse_changed) return;
    if (now < s.next_step) return;
    s.next_step = now < s.slow_end ? now + kRepeatEvery : now;
  }

  const WindowBox& w = l->window;
  const int shown = l->rows * l->columns;
  if (code <= LIST_PREV) {
    if (l->picked_entry < 0) l->picked_entry = l->base_entry;
    if (dialog_scrollbar_hit(l, mouse_button, code, press) == code) dialog_list_motion(l, code);
  } else if (l->columns > 1) {
    const int span = w.lr_x - w.ul_x - 4;
    const int p = clamp_to(mouse_x - w.ul_x - 2, 0, span);
    if (p == l->thumb && mouse_button == 0 && !press) return;
    if (p == 0) {
      l->base_entry = l->picked_entry = 0;
    } else if (p >= span - 1) {
      l->picked_entry = s16(l->elements - 1);
      while (l->rows > 0 && l->picked_entry >= l->base_entry + shown) {
        l->base_entry = s16(l->base_entry + l->rows);
      }
    } else {
      l->picked_entry = s16(static_cast<long>(l->elements) * p / span);
      while (l->rows > 0 && l->base_entry > l->picked_entry) {
        l->base_entry = s16(l->base_entry - l->rows < 0 ? 0 : l->base_entry - l->rows);
      }
      while (l->rows > 0 && l->picked_entry >= l->base_entry + shown) {
        l->base_entry = s16(l->base_entry + l->rows);
      }
    }
  } else {
    const int span = w.lr_y - w.ul_y - 4;
    const int p = clamp_to(mouse_y - w.ul_y - 2, 0, span);
    if (p == l->thumb && mouse_button == 0) return;
    if (p == 0) {
      l->base_entry = l->picked_entry = 0;
    } else if (p >= span - 1) {
      l->base_entry = s16(l->elements - l->rows < 0 ? 0 : l->elements - l->rows);
      l->picked_entry = s16(l->elements - 1);
    } else {
      l->picked_entry = s16(static_cast<long>(l->elements) * p / span);
      if (l->base_entry > l->picked_entry) l->base_entry = l->picked_entry;
      if (l->picked_entry >= l->base_entry + l->rows) {
        l->base_entry = s16(l->picked_entry - l->rows + 1);
      }
    }
  }
  dialog_list_copy_pick(d, list_item);
}

void dialog_list_stroke(DialogBox* d, DialogItem* list_item, bool press) {
  DialogListStroke& s = dialog_list_stroke_state;
  DialogList* l = dialog_list_of(d, list_item);
  const std::uint32_t now = timer_read_dos();
  if (press) s.repeat_time = now + kRepeatEvery;

  const int code = dialog_scrollbar_hit(l, mouse_button, s.code, press);
  if (code != 0 && press) {
    dialog_stroke = s16(code);
    s.code = s16(code);
    s.list_item = list_item->id;
    dialog_scrollbar_step(d, true);  // the first step comes at the press
    return;
  }

  const int entry = slot_under_mouse(l);
  if (entry >= 0) {
    const int old = l->picked_entry;
    l->picked_entry = s16(entry < l->elements ? entry : l->elements - 1);
    if (press) {
      const bool again =
          l->picked_entry == old && s.has_clicked && now - s.last_click <= kDoubleClick;
      s.last_click = now;
      s.has_clicked = 1;
      if (again && list_item->type == DIALOG_DIR_LIST) {
        // A double click on a directory or drive goes there.
        dialog_file_change(d, list_item);
        return;
      }
      if (again) {
        if (d->default_item != nullptr) d->active_item = d->default_item->id;
        dialog_end(d);
      }
    }
    dialog_list_copy_pick(d, list_item);
    return;
  }

  // Beside the list the stroke repeats by itself, whether the mouse moves or not.
  s.repeat_flag = -1;
  if (!press && now < s.repeat_time) return;
  s.repeat_time = now + kRepeatEvery;
  int motion = 0;
  if (l->columns > 1) {
    if (mouse_x < l->base_x) motion = LIST_PREV_COLUMN;
    if (mouse_x >= l->base_x + (l->entry_width + 1) * l->columns) motion = LIST_NEXT_COLUMN;
  } else {
    if (mouse_y < l->base_y) motion = LIST_PREV;
    if (mouse_y >= l->base_y + l->rows) motion = LIST_NEXT;
  }
  if (motion != 0) dialog_list_motion(l, motion);
  dialog_list_copy_pick(d, list_item);
}
