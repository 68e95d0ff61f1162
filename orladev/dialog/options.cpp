#include "orladev/dialog/options.h"

#include <cctype>
#include <cstring>

#include "orladev/system/cursor.h"
#include "orladev/system/keys.h"
#include "orladev/system/mouse.h"
#include "orladev/system/timer.h"
#include "orladev/window/screen.h"

OptionsMenu options_menu = {};

int options_normal_color = -1;
int options_select_color = -1;
int options_hotkey_color = -1;
int options_select_hotkey_color = -1;
int options_current = 0;
OptionsMouseCallback options_mouse_callback = nullptr;
int options_mouse_callback_flag = 0;
OptionsTimeCallback options_time_callback = nullptr;
int options_hotkey = 0;
int options_hotindex = -1;

namespace {

constexpr int kSeparator = -1;
constexpr char kBullet = 0x07;
constexpr int kMonoMode = 7;

OptionsMenu& m = options_menu;

bool used(int number) {
  return number >= 1 && number <= OPTIONS_MAX && m.used[number - 1] != 0;
}

bool selectable(int number) {
  return used(number) && m.hotkeys[number - 1] != kSeparator;
}

int upper(int c) {
  return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
}

void fill_default_colors() {
  const bool mono = screen_video_mode == kMonoMode;
  if (options_normal_color == -1) options_normal_color = mono ? 0x07 : 0x70;
  if (options_select_color == -1) options_select_color = mono ? 0x70 : 0x07;
  if (options_hotkey_color == -1) options_hotkey_color = mono ? 0x0F : 0x7F;
  if (options_select_hotkey_color == -1) options_select_hotkey_color = mono ? 0x70 : 0x0F;
}

// Where the window and every entry line go. A centred menu keeps the
// position of its first run (the corners are stored in the record).
void layout(const char* title) {
  const int t = title != nullptr ? static_cast<int>(std::strlen(title)) : 0;
  const int w = m.text_width > t ? m.text_width : t;
  m.text_width = static_cast<std::int16_t>(w);
  if (m.window.ul_x == -1) {
    const int c = screen_center_x != 0 ? screen_center_x : screen_max_x >> 1;
    m.window.ul_x = static_cast<std::int16_t>(c - ((w + 4) >> 1));
  }
  m.window.lr_x = static_cast<std::int16_t>(m.window.ul_x + w + 3);

  int n = title != nullptr ? 2 : 0;
  for (int k = 1; k <= OPTIONS_MAX; ++k) {
    if (used(k)) m.rows[k - 1] = static_cast<std::int16_t>(++n);
  }
  if (m.window.ul_y == -1) {
    const int c = screen_center_y != 0 ? screen_center_y : screen_max_y >> 1;
    m.window.ul_y = static_cast<std::int16_t>(c - ((n + 2) >> 1));
  }
  m.window.lr_y = static_cast<std::int16_t>(m.window.ul_y + n + 1);
  for (int k = 1; k <= OPTIONS_MAX; ++k) {
    if (used(k)) m.rows[k - 1] = static_cast<std::int16_t>(m.rows[k - 1] + m.window.ul_y);
  }
  m.first_row = static_cast<std::int16_t>((title != nullptr ? 3 : 1) + m.window.ul_y);
}

void draw_entry(int number, bool highlighted) {
  if (!used(number)) return;
  const int slot = number - 1;
  const int row = m.rows[slot];
  mouse_hide();
  if (m.hotkeys[slot] == kSeparator) {
    window_line_across(&m.window, row);
  } else {
    const int normal = highlighted ? options_select_color : options_normal_color;
    const int hot = highlighted ? options_select_hotkey_color : options_hotkey_color;
    const char lead[2] = {m.marked[slot] != 0 ? kBullet : ' ', '\0'};
    int x = screen_put(normal, normal, m.window.ul_x + 1, row, lead);
    x = screen_put(normal, hot, x, row, m.texts[slot]);
    while (x < m.window.lr_x) {
      const int next = screen_put(normal, normal, x, row, " ");
      if (next == x) break;
      x = next;
    }
  }
  mouse_show();
}

void draw_menu(const char* title) {
  fill_default_colors();
  layout(title);
  window_create(&m.window);
  mouse_hide();
  window_wipe(&m.window);
  window_color(&m.window, options_normal_color);
  window_draw_box(&m.window, 1);
  if (m.shadow != 0) window_shadow(&m.window);
  if (title != nullptr) {
    const int t = static_cast<int>(std::strlen(title));
    window_line_across(&m.window, m.window.ul_y + 2);
    const int x = m.window.ul_x + ((m.window.lr_x - m.window.ul_x + 1) >> 1) - (t >> 1);
    screen_put(options_normal_color, options_hotkey_color, x, m.window.ul_y + 1, title);
  }
  mouse_show();
  for (int k = 1; k <= OPTIONS_MAX; ++k) draw_entry(k, false);
}

void select_entry(int number) {
  draw_entry(options_current, false);
  options_current = number;
  draw_entry(number, true);
  if (used(number)) cursor_set_pos(m.window.ul_x + 2, m.rows[number - 1]);
}

// Steps from `from` by `d`, wrapping around the 20 numbers, to the next
// selectable entry and selects it; nothing changes when there is none.
void move_from(int from, int d) {
  int k = from;
  for (int i = 0; i < 2 * OPTIONS_MAX; ++i) {
    k += d;
    if (k < 1) k = OPTIONS_MAX;
    if (k > OPTIONS_MAX) k = 1;
    if (selectable(k)) {
      select_entry(k);
      return;
    }
  }
}

int entry_on_row(int row) {
  for (int k = 1; k <= OPTIONS_MAX; ++k) {
    if (used(k) && m.rows[k - 1] == row) return k;
  }
  return 0;
}

int last_entry_row() {
  int row = -1;
  for (int k = 1; k <= OPTIONS_MAX; ++k) {
    if (used(k)) row = m.rows[k - 1];
  }
  return row;
}

bool between_sides() {
  return m.window.ul_x < mouse_x && mouse_x < m.window.lr_x;
}

// A press on the menu window: the bar follows a drag that began on an entry;
// a release on the entry area chooses the highlighted entry. Returns true
// when the menu ends.
bool menu_stroke() {
  mouse_init_cycle();
  mouse_stroke_going = 0;
  bool inside = false;
  do {
    mouse_begin_cycle(0);
    if (mouse_changed != 0) {
      if (mouse_start_stroke != 0) inside = entry_on_row(mouse_y) != 0 && between_sides();
      if (inside) {
        const int k = entry_on_row(mouse_y);
        if (k != 0 && selectable(k)) {
          if (k != options_current) select_entry(k);
        } else if (mouse_y < m.first_row) {
          move_from(0, +1);
        } else if (mouse_y > last_entry_row()) {
          move_from(OPTIONS_MAX + 1, -1);
        }
      }
    }
    mouse_end_cycle(0, mouse_stroke_going != 0 ? 1 : 0);
  } while (mouse_stroke_going != 0);
  return inside && between_sides() && mouse_y >= m.first_row && mouse_y < m.window.lr_y;
}

}  // namespace

void options_init(int x, int y, int shadow) {
  m.window.ul_x = static_cast<std::int16_t>(x);
  m.window.ul_y = static_cast<std::int16_t>(y);
  m.window.storage = nullptr;
  m.text_width = 0;
  for (int i = 0; i < OPTIONS_MAX; ++i) m.used[i] = 0;
  options_normal_color = -1;
  options_select_color = -1;
  options_hotkey_color = -1;
  options_select_hotkey_color = -1;
  m.shadow = static_cast<std::int16_t>(shadow);
  options_mouse_callback = nullptr;
  options_mouse_callback_flag = 0;
  options_time_callback = nullptr;
}

int options_add(int number, int marked, const char* text) {
  if (number < 1 || number > OPTIONS_MAX) return -1;
  const int slot = number - 1;
  m.used[slot] = -1;
  if (text == nullptr) {
    m.hotkeys[slot] = kSeparator;
    m.marked[slot] = 0;
    return 0;
  }
  // The slot holds 63 characters; a longer text is cut there.
  std::size_t length = std::strlen(text);
  if (length > OPTIONS_TEXT_SIZE - 1) length = OPTIONS_TEXT_SIZE - 1;
  std::memcpy(m.texts[slot], text, length);
  m.texts[slot][length] = '\0';
  const char* mark = std::strchr(m.texts[slot], '~');
  const int hot = (mark != nullptr) ? static_cast<unsigned char>(mark[1]) : 0;
  m.hotkeys[slot] = static_cast<std::int16_t>(hot);
  m.marked[slot] = static_cast<std::int16_t>(marked);
  const int width = static_cast<int>(length) - (hot != 0 ? 1 : 0);
  if (width > m.text_width) m.text_width = static_cast<std::int16_t>(width);
  return 0;
}

void options_set_colors(int normal, int select, int hotkey, int select_hotkey) {
  options_normal_color = normal;
  options_select_color = select;
  options_hotkey_color = hotkey;
  options_select_hotkey_color = select_hotkey;
}

void options_set_callback(int flag, OptionsMouseCallback callback) {
  options_mouse_callback_flag = flag;
  options_mouse_callback = callback;
}

void options_set_time_callback(OptionsTimeCallback callback) {
  options_time_callback = callback;
}

int options_execute(int start, const char* title, const std::int16_t* extra_keys) {
  options_hotkey = 0;
  options_hotindex = -1;
  int current = 0;
  if (selectable(start)) {
    current = start;
  } else {
    for (int k = 1; k <= OPTIONS_MAX && current == 0; ++k) {
      if (selectable(k)) current = k;
    }
  }
  options_current = 0;
  draw_menu(title);
  select_entry(current);

  KeyBuffer keys;
  keys_flush_buffer(&keys);
  std::uint32_t last_tick = timer_read_dos();
  mouse_init_cycle();

  bool ended = false;
  int result = 0;
  while (!ended) {
    mouse_begin_cycle(1);
    keys_fill_buffer(&keys);
    const int key = keys_read_buffer(&keys);
    switch (key) {
      case 0:
        break;
      case KEY_ENTER:
      case KEY_SPACE:
        ended = true;
        result = options_current;
        break;
      case KEY_ESC:
        select_entry(0);
        ended = true;
        result = 0;
        break;
      case KEY_TAB:
      case KEY_RIGHT:
      case KEY_DOWN:
        move_from(options_current, +1);
        break;
      case KEY_SHIFT_TAB:
      case KEY_LEFT:
      case KEY_UP:
        move_from(options_current, -1);
        break;
      default: {
        const int fixed = keys_fix_alt(key);
        if (fixed >= 0x20 && fixed <= 0x7E) {
          for (int k = 1; k <= OPTIONS_MAX; ++k) {
            if (used(k) && m.hotkeys[k - 1] > 0 && upper(m.hotkeys[k - 1]) == upper(fixed)) {
              select_entry(k);
              ended = true;
              result = k;
            }
          }
        }
        if (!ended && extra_keys != nullptr) {
          for (int i = 0; extra_keys[i] != 0; ++i) {
            if (extra_keys[i] == fixed) {
              options_hotkey = fixed;
              options_hotindex = i;
              result = OPTIONS_EXTRA_KEY;
              ended = true;
            }
          }
        }
        break;
      }
    }

    if (mouse_status == 0) mouse_button = -1;
    if (!ended && mouse_button != -1 && mouse_start_stroke != 0) {
      const bool same_mode = MOUSE_VIDEO_MODE == screen_video_mode;
      if (same_mode &&
          mouse_in_box(m.window.ul_x, m.window.ul_y, m.window.lr_x, m.window.lr_y) != 0) {
        if (menu_stroke()) {
          ended = true;
          result = options_current;
        }
      } else if (options_mouse_callback != nullptr &&
                 (!same_mode || options_mouse_callback_flag == 0)) {
        if (options_mouse_callback(mouse_button, mouse_status, mouse_x, mouse_y,
                                   MOUSE_VIDEO_MODE) != 0) {
          ended = true;
          result = OPTIONS_CALLBACK_END;
        }
        last_tick = timer_read_dos();
      }
    }

    if (!ended && options_time_callback != nullptr && timer_read_dos() != last_tick) {
      if (options_time_callback() != 0) {
        ended = true;
        result = OPTIONS_CALLBACK_END;
      }
      last_tick = timer_read_dos();
    }

    mouse_end_cycle(!ended && mouse_stroke_going == 0 ? 1 : 0, ended ? 0 : 1);
  }

  window_destroy(&m.window);
  return result;
}
