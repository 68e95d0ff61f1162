// Dialog records and their construction: the string space, the add and read
// operations, the layout and the destroy operations.
#include <cstring>
#include <new>

#include "orladev/dialog/engine.h"
#include "orladev/dialog/file_engine.h"
#include "orladev/system/memory.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"

std::int16_t dialog_error = 0;
std::int16_t dialog_dim_color = 0x78;

namespace {

std::int16_t default_normal_color = 0x70;
std::int16_t default_select_color = 0x07;
std::int16_t default_hilite_color = 0x7F;
std::int32_t workspace_size = 1024;

std::int16_t s16(int v) {
  return static_cast<std::int16_t>(v);
}

int text_length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Carves n + 1 bytes from the string space and copies the text into them.
char* space_copy(DialogBox* d, const char* text) {
  const int n = text_length(text);
  if (d->string_space_remaining < n + 1) {
    dialog_error = DIALOG_ERR_SPACE;
    return nullptr;
  }
  char* p = d->string_marker;
  if (n > 0) std::memcpy(p, text, static_cast<std::size_t>(n));
  p[n] = '\0';
  d->string_marker += n + 1;
  d->string_space_remaining -= n + 1;
  return p;
}

DialogItem* new_item(DialogBox* d, int type) {
  if (d->num_items >= DIALOG_MAX_ITEMS) {
    dialog_error = DIALOG_ERR_ITEMS;
    return nullptr;
  }
  DialogItem* item = &d->item[d->num_items];
  *item = DialogItem{};
  item->id = d->num_items;
  item->type = s16(type);
  ++d->num_items;
  return item;
}

void place(DialogBox* d, DialogItem* item, int x, int y) {
  if (x == DIALOG_RIGHT) {
    if (y == DIALOG_BUTTON_ROW) {
      x = d->button_right - item->width - 1;
      d->button_right = s16(x);
    } else {
      x = -item->width - 1;
    }
  } else if (x == DIALOG_LEFT) {
    if (y == DIALOG_BUTTON_ROW) {
      x = d->button_left;
      d->button_left = s16(d->button_left + item->width + 1);
    } else {
      x = 1;
    }
  } else if (x == DIALOG_CENTER) {
    x = 0;
  }
  if (y == DIALOG_NEXT_LINE) {
    y = d->fill_marker;
    ++d->fill_marker;
  } else if (y >= d->fill_marker) {
    d->fill_marker = s16(y + 1);
  }
  item->x = s16(x);
  item->y = s16(y);
}

void grow_width(DialogBox* d, int at_least) {
  if (d->width < at_least) d->width = s16(at_least);
}

int hot_key(const char* label) {
  const char* mark = label ? std::strchr(label, '~') : nullptr;
  return mark ? static_cast<unsigned char>(mark[1]) : 0;
}

// Shift right: rounds toward minus infinity, as the layout wants.
int half(int v) {
  return v >> 1;
}

// Takes a list box for an already allocated list item; steps shared by
// dialog_add_listbased and dialog_append_list. Returns false when all four
// list boxes are in use (dialog_error -3) or the label does not fit.
bool attach_list(DialogBox* d, DialogItem* list_item, const char* label, char* array, int elements,
                 int element_offset, int entry_width, int rows, int columns) {
  if (d->lists_allocated >= DIALOG_MAX_LISTS) {
    dialog_error = DIALOG_ERR_LISTS;
    return false;
  }
  const int index = d->lists_allocated;
  const std::int16_t fill_before = d->fill_marker;
  dialog_add_blank(d);
  if (dialog_add_message(d, DIALOG_LEFT, DIALOG_NEXT_LINE, label) == nullptr) {
    d->fill_marker = fill_before;
    return false;
  }
  ++d->lists_allocated;
  DialogList* list = &d->lists[index];
  *list = DialogList{};
  list->rows = s16(rows);
  list->columns = s16(columns);
  grow_width(d, columns * (entry_width + 1) + 6);
  list->window.ul_x = 0;
  list->window.ul_y = d->fill_marker;
  d->fill_marker = s16(d->fill_marker + rows + 2);
  list_item->keystroke = s16(hot_key(label));
  list->elements = s16(elements);
  list->element_offset = s16(element_offset);
  list->entry_width = s16(entry_width);
  list->max_elements = s16(elements);
  list->base_entry = 0;
  list->picked_entry = -1;
  list->thumb = -1;
  list->list = array;
  list_item->buf_id = s16(index);
  return true;
}

}  // namespace

DialogItem* dialog_new_item(DialogBox* dialog, int type) {
  return new_item(dialog, type);
}

int dialog_fold(int c) {
  return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
}

void dialog_set_colors(int normal, int select, int hilite, int dim) {
  default_normal_color = s16(normal);
  default_select_color = s16(select);
  default_hilite_color = s16(hilite);
  dialog_dim_color = s16(dim);
}

void dialog_set_workspace_size(std::int32_t size) {
  workspace_size = size;
}

void dialog_set_string_space(DialogBox* dialog, char* space, std::int32_t size) {
  dialog->string_space = space;
  dialog->string_marker = space;
  dialog->string_space_remaining = size;
}

DialogBox* dialog_create(int x, int y, int width, int normal, int select, int hilite,
                         DialogBox* storage) {
  DialogBox* d = storage;
  if (d == nullptr) {
    std::uint8_t* block = mem_get(static_cast<std::int32_t>(sizeof(DialogBox)));
    if (block == nullptr) {
      dialog_error = DIALOG_ERR_MEMORY;
      return nullptr;
    }
    d = new (block) DialogBox{};
    d->status = DIALOG_OWN_RECORD;
    d->string_space = nullptr;
  } else {
    d->status = 0;
  }
  dialog_mouse_callback = nullptr;
  dialog_page_callback = nullptr;

  if (d->string_space == nullptr) {
    d->status = s16(d->status | DIALOG_OWN_SPACE);
    std::uint8_t* space = workspace_size > 0 ? mem_get(workspace_size) : nullptr;
    if (space == nullptr) {
      dialog_error = DIALOG_ERR_MEMORY;
      if (d->status & DIALOG_OWN_RECORD) mem_free(d);
      return nullptr;
    }
    d->string_space = reinterpret_cast<char*>(space);
    d->string_space_remaining = workspace_size;
  }

  d->normal_color = s16(normal == -1 ? default_normal_color : normal);
  d->select_color = s16(select == -1 ? default_select_color : select);
  if (hilite == -1) {
    d->hilite_color = screen_video_mode == 7 ? default_select_color : default_hilite_color;
  } else {
    d->hilite_color = s16(hilite);
  }

  d->width = s16(width);
  window_set(&d->window, x, y, x + width + 1, y);
  d->window.storage = nullptr;
  d->base_x = s16(x + 1);
  d->base_y = s16(y + 1);

  d->num_items = d->fill_marker = d->active_item = d->active_button = 0;
  d->cursor_x = d->cursor_y = d->button_right = 0;
  d->buffers_allocated = d->lists_allocated = 0;
  d->button_left = 1;
  d->button_flag = 0;
  d->callback = nullptr;
  d->checkbox_callback = nullptr;
  d->default_item = d->cancel_item = d->path_item = nullptr;
  d->string_marker = d->string_space;
  return d;
}

DialogBox* dialog_create_default() {
  return dialog_create(-1, -1, -1, -1, -1, -1, nullptr);
}

namespace {

void release(DialogBox* dialog) {
  if (dialog->status & DIALOG_OWN_SPACE) {
    mem_free(dialog->string_space);
    dialog->string_space = nullptr;
  }
  if (dialog->status & DIALOG_OWN_RECORD) mem_free(dialog);
}

}  // namespace

void dialog_destroy(DialogBox* dialog) {
  if (dialog == nullptr) return;
  if (dialog->status & DIALOG_OPEN) {
    window_destroy(&dialog->window);
    dialog->status = s16(dialog->status & ~DIALOG_OPEN);
  }
  release(dialog);
}

void dialog_destroy_persist(DialogBox* dialog) {
  if (dialog == nullptr) return;
  if (dialog->status & DIALOG_OPEN) {
    if (dialog->window.storage) mem_free(dialog->window.storage);
    dialog->window.storage = nullptr;
    dialog->status = s16(dialog->status & ~DIALOG_OPEN);
  }
  release(dialog);
}

DialogItem* dialog_add_button(DialogBox* dialog, int x, int y, const char* label) {
  char* copy = space_copy(dialog, label);
  if (copy == nullptr) return nullptr;
  DialogItem* item = new_item(dialog, DIALOG_BUTTON);
  if (item == nullptr) return nullptr;
  item->prompt = copy;
  item->width = s16(text_length(copy) + 2);
  place(dialog, item, x, y);
  const std::size_t blanks = std::strspn(copy, " ");
  item->x2 = copy[blanks] != '\0' ? s16(static_cast<int>(blanks) + 1) : 0;
  item->status = 0;
  item->keystroke = s16(hot_key(copy));
  if (std::strcmp(copy, "Cancel") == 0) dialog->cancel_item = item;
  return item;
}

DialogItem* dialog_add_checkbox(DialogBox* dialog, int x, int y, int checked, const char* label,
                                int class_) {
  char* copy = space_copy(dialog, label);
  if (copy == nullptr) return nullptr;
  DialogItem* item = new_item(dialog, DIALOG_CHECKBOX);
  if (item == nullptr) return nullptr;
  item->width = s16(text_length(copy) + 4);
  place(dialog, item, x, y);
  item->x2 = 1;
  item->status = checked ? DIALOG_CHECKED : 0;
  grow_width(dialog, item->x + item->width + 1);
  item->prompt = copy;
  item->keystroke = s16(hot_key(copy));
  item->class_ = s16(class_);
  return item;
}

void dialog_grey_checkbox(DialogItem* item) {
  if (item->type == DIALOG_CHECKBOX) item->status = s16(item->status | DIALOG_GREYED);
}

DialogItem* dialog_add_message(DialogBox* dialog, int x, int y, const char* text) {
  char* copy = nullptr;
  if (text != nullptr) {
    copy = space_copy(dialog, text);
    if (copy == nullptr) return nullptr;
  }
  DialogItem* item = new_item(dialog, DIALOG_MESSAGE);
  if (item == nullptr) return nullptr;
  item->prompt = copy;
  item->width = s16(text_length(copy));
  place(dialog, item, x, y);
  grow_width(dialog, item->x + item->width + 1);
  item->status = 0;
  return item;
}

void dialog_add_blank(DialogBox* dialog) {
  ++dialog->fill_marker;
}

DialogItem* dialog_add_string(DialogBox* dialog, int x, int y, int width, const char* prompt,
                              const char* initial) {
  // The edit buffer holds 80 characters: a wider field would type past it.
  if (width > DIALOG_BUFFER_CHARS) width = DIALOG_BUFFER_CHARS;
  if (width < 0) width = 0;
  char* copy = space_copy(dialog, prompt ? prompt : "");
  if (copy == nullptr) return nullptr;
  DialogItem* item = new_item(dialog, DIALOG_STRING);
  if (item == nullptr) return nullptr;
  const int length = text_length(copy);
  item->width = s16(length + width + 2);
  place(dialog, item, x, y);
  grow_width(dialog, item->x + item->width);
  item->x2 = s16(length + 1);
  if (std::strchr(copy, '~') != nullptr) {
    --item->width;
    --item->x2;
  }
  item->status = 0;
  item->keystroke = s16(hot_key(copy));
  item->prompt = copy;
  item->buf_width = s16(width);

  if (dialog->buffers_allocated >= DIALOG_MAX_BUFFERS) {
    dialog_error = DIALOG_ERR_BUFFERS;
    --dialog->num_items;
    return nullptr;
  }
  if (dialog->string_space_remaining < DIALOG_BUFFER_CHARS + 1) {
    dialog_error = DIALOG_ERR_SPACE;
    --dialog->num_items;
    return nullptr;
  }
  const int b = dialog->buffers_allocated++;
  char* buffer = dialog->string_marker;
  dialog->string_marker += DIALOG_BUFFER_CHARS + 1;
  dialog->string_space_remaining -= DIALOG_BUFFER_CHARS + 1;
  std::memset(buffer, 0, DIALOG_BUFFER_CHARS + 1);
  dialog->buffer[b] = buffer;
  item->buf_id = s16(b);

  int kept = 0;
  if (initial != nullptr) {
    // Never more than the field takes, however long the caller's text is.
    while (kept < width && initial[kept] != '\0') ++kept;
    std::memcpy(buffer, initial, static_cast<std::size_t>(kept));
  }
  dialog->buf_cursor[b] = s16(kept);
  dialog->buf_status[b] = 0;
  dialog->buf_base_x[b] = item->x2;
  if (kept > 0) {
    dialog->buf_select[b] = -1;
    dialog->buf_selbase[b] = 0;
    dialog->buf_seltarget[b] = s16(kept);
  } else {
    dialog->buf_select[b] = 0;
    dialog->buf_selbase[b] = 0;
    dialog->buf_seltarget[b] = 0;
  }
  return item;
}

DialogItem* dialog_add_listbased(DialogBox* dialog, int x, int y, int width, const char* prompt,
                                 const char* initial, const char* label, char* array, int elements,
                                 int element_offset, int entry_width, int rows, int columns) {
  DialogItem* field = dialog_add_string(dialog, x, y, width, prompt, initial);
  if (field == nullptr) return nullptr;
  field->type = DIALOG_LISTBASED;
  DialogItem* list_item = new_item(dialog, DIALOG_LIST);
  if (list_item == nullptr) {
    --dialog->num_items;
    return nullptr;
  }
  if (!attach_list(dialog, list_item, label, array, elements, element_offset, entry_width, rows,
                   columns)) {
    dialog->num_items = field->id;
    return nullptr;
  }
  field->status = list_item->id;
  list_item->status = field->id;
  return field;
}

DialogItem* dialog_append_list(DialogBox* dialog, DialogItem* string_item, const char* label,
                               char* array, int elements, int element_offset, int entry_width,
                               int rows, int columns) {
  if (string_item == nullptr) return nullptr;
  DialogItem* list_item = new_item(dialog, DIALOG_LIST);
  if (list_item == nullptr) return nullptr;
  if (!attach_list(dialog, list_item, label, array, elements, element_offset, entry_width, rows,
                   columns)) {
    dialog->num_items = list_item->id;
    return nullptr;
  }
  list_item->status = string_item->id;
  return list_item;
}

int dialog_read_checkbox(DialogBox* /*dialog*/, DialogItem* item) {
  return item->status & 1;
}

char* dialog_read_string(DialogBox* dialog, DialogItem* item) {
  return dialog->buffer[item->buf_id];
}

char* dialog_read_list(DialogBox* dialog, DialogItem* item) {
  return dialog_read_string(dialog, item);
}

void dialog_layout(DialogBox* d) {
  bool button_row = false;
  for (int i = 0; i < d->num_items; ++i) {
    if (d->item[i].y == DIALOG_BUTTON_ROW) button_row = true;
  }
  d->button_flag = button_row ? -1 : 0;
  const int frame_rows = button_row ? 4 : 2;

  for (int i = 0; i < d->num_items; ++i) {
    DialogItem& a = d->item[i];
    if (a.type != DIALOG_CHECKBOX) continue;
    for (int j = 0; j < d->num_items; ++j) {
      const DialogItem& b = d->item[j];
      if (j != i && b.type == DIALOG_CHECKBOX && b.class_ == a.class_) {
        a.status = s16(a.status | DIALOG_RADIO);
        break;
      }
    }
  }

  const int right = d->button_right < 0 ? -d->button_right : d->button_right;
  grow_width(d, right + d->button_left + 1);

  WindowBox& w = d->window;
  if (w.ul_x == -1) {
    const int c = screen_center_x != 0 ? screen_center_x : half(screen_max_x + 1);
    w.ul_x = s16(c - half(d->width + 3));
    d->base_x = s16(w.ul_x + 1);
  }
  const int h = d->fill_marker + frame_rows;
  if (w.ul_y == -1) {
    const int c = screen_center_y != 0 ? screen_center_y : half(screen_max_y + 1);
    w.ul_y = s16(c - half(h + 1));
    d->base_y = s16(w.ul_y + 1);
  }
  w.lr_x = s16(w.ul_x + d->width + 1);
  w.lr_y = s16(w.ul_y + h - 1);

  for (int i = 0; i < d->num_items; ++i) {
    DialogItem& it = d->item[i];
    if (it.x < 0) {
      it.x = s16(it.x + d->width);
    } else if (it.x == 0) {
      it.x = s16(half(d->width + 1) - half(it.width + 1));
    }
    if (!dialog_is_list(&it)) {
      it.x2 = s16(it.x2 + it.x);
      continue;
    }
    DialogList& l = d->lists[it.buf_id];
    l.window.ul_x = s16(l.window.ul_x + w.ul_x + 2);
    it.x = l.window.ul_x;
    l.window.ul_y = s16(l.window.ul_y + d->base_y);
    it.y = l.window.ul_y;
    l.window.lr_x = s16(l.window.ul_x + l.columns * (l.entry_width + 1) + 2);
    l.window.lr_y = s16(l.window.ul_y + l.rows + 1);
    l.window.storage = nullptr;
    l.base_x = s16(l.window.ul_x + 1);
    it.x2 = l.base_x;
    l.base_y = s16(l.window.ul_y + 1);
  }
}
