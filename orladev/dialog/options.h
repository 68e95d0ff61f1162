// Option menus: one vertical menu of up to 20 one-line entries in a framed
// window, with an optional title, ~ hot keys, a highlight bar driven by the
// arrow keys or the mouse, and an optional table of extra keys that also end
// the menu. Only one menu exists at a time.
#pragma once

#include <cstdint>

#include "orladev/window/window.h"

inline constexpr int OPTIONS_MAX = 20;
inline constexpr int OPTIONS_TEXT_SIZE = 64;  // 63 characters and the end mark
// The result of options_execute when an extra key ended the menu.
inline constexpr int OPTIONS_EXTRA_KEY = 0x1000;
// The result when a callback ended the menu.
inline constexpr int OPTIONS_CALLBACK_END = -3;

// Called for a mouse press outside the menu with (mouse_button, mouse_status,
// mouse_x, mouse_y, MOUSE_VIDEO_MODE); non-zero ends the menu.
using OptionsMouseCallback = int (*)(int button, int status, int x, int y, int video_mode);
// Called about 18 times a second while the menu runs; non-zero ends the menu.
using OptionsTimeCallback = int (*)();

// The menu record.
struct OptionsMenu {
  WindowBox window;  // ul_x/ul_y from options_init (-1 centres); the rest from the layout
  char texts[OPTIONS_MAX][OPTIONS_TEXT_SIZE];
  std::int16_t used[OPTIONS_MAX];     // -1 when the entry was added
  std::int16_t marked[OPTIONS_MAX];   // non-zero: a bullet in front of the entry
  std::int16_t rows[OPTIONS_MAX];     // screen row of each used entry
  std::int16_t hotkeys[OPTIONS_MAX];  // character behind the first ~, 0 none, -1 separator
  std::int16_t first_row;             // screen row of the first entry line
  std::int16_t text_width;            // widest entry text in cells (~ not counted)
  std::int16_t shadow;
};

extern OptionsMenu options_menu;

// Colours; -1 stands for the default of the video mode.
extern int options_normal_color;
extern int options_select_color;
extern int options_hotkey_color;
extern int options_select_hotkey_color;
// The highlighted entry (0 for none); also the result.
extern int options_current;
extern OptionsMouseCallback options_mouse_callback;
// Non-zero: the mouse callback is called only while the mouse's video mode
// differs from the screen's.
extern int options_mouse_callback_flag;
extern OptionsTimeCallback options_time_callback;
// The extra key that ended the menu (0 when none) and its index in the
// caller's table (-1 when none).
extern int options_hotkey;
extern int options_hotindex;

void options_init(int x, int y, int shadow);
// Entry `number` (1-20); a null text makes a separator line. Returns 0, or -1
// for a number outside 1-20 (nothing changes then).
int options_add(int number, int marked, const char* text);
void options_set_colors(int normal, int select, int hotkey, int select_hotkey);
void options_set_callback(int flag, OptionsMouseCallback callback);
void options_set_time_callback(OptionsTimeCallback callback);
// Draws the menu, runs it and restores the screen. `extra_keys` is a list of
// key codes ended by 0, or null. Returns the chosen entry 1-20, 0 for Escape,
// OPTIONS_CALLBACK_END when a callback ended the menu, OPTIONS_EXTRA_KEY when
// an extra key did.
int options_execute(int start, const char* title, const std::int16_t* extra_keys);
