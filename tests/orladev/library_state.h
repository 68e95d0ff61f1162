// The library as a program finds it when it starts, for tests: every fixture
// begins with power_on() (the host machine after power-on, then the library's
// state back to its start values) and adds only what its tests need.
#pragma once

#include "orladev/dialog/alert.h"
#include "orladev/dialog/critical.h"
#include "orladev/dialog/dialog.h"
#include "orladev/dialog/engine.h"
#include "orladev/dialog/file_select.h"
#include "orladev/dialog/options.h"
#include "orladev/system/cursor.h"
#include "orladev/system/memory.h"
#include "orladev/system/mouse.h"
#include "orladev/system/sound.h"
#include "orladev/system/timer.h"
#include "orladev/system/video.h"
#include "orladev/window/output_trap.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"
#include "tests/host/headless_machine.h"

namespace orladev_test {

// Stops the services a test may have left running: the timer service, the
// sound driver, the output and critical-error traps (which hand DOS its hooks
// back, so this comes before DOS is reset).
inline void stop_library_services() {
  TIMER_ACTIVATE_LOW_PRIORITY(nullptr);
  timer_remove();
  TIMER_SET_SOUND_FLAG(0);
  sound_driver_null();
  window_restore_output();
  dialog_restore_critical();
}

// The library's settings and records at their start values.
inline void reset_library() {
  // system
  cursor_mode = 0;
  cursor_follow = 0;
  mouse_status = 0;
  mouse_x = 0;
  mouse_y = 0;
  VIDEO_MODE = 3;
  mem_max_free_set = 0;
  mem_max_free = -1;
  mem_min_free = 100000000;
  umb_max_free_set = 0;
  umb_max_free = -1;
  umb_min_free = 100000000;
  mem_last_alloc_size = 0;
  mem_last_alloc_avail = 0;
  mem_last_alloc_umb = 0;
  mem_last_alloc_failed = 0;
  mem_save_free_area = 0;
  umb_save_free_area = 0;
  xms_exists = 0;
  xms_disabled = 0;
  xms_version = 0;
  xms_umb_mark = 0;

  // window
  screen_video_mode = 0;
  screen_max_x = 80;
  screen_center_x = 0;
  screen_center_y = 0;
  screen_bound_x = &screen_max_x;
  screen_normal_color = 0x07;
  screen_hilite_color = 0x0F;
  screen_line_width = 79;
  screen_save_mode = 0;
  screen_save_size = 0;
  window_box_mode = 1;
  window_line_type = 0;
  trap_window = nullptr;
  trap_window_color = 0x07;
  trap_window_width = 0;
  window_any_char_routine = nullptr;
  window_num_trap_routines = 0;
  window_display_string = 0;

  // dialog
  dialog_error = 0;
  dialog_wildcard_exits = 0;
  dialog_quicksearch_flag = -1;
  dialog_dim_color = 0x78;
  dialog_mouse_callback = nullptr;
  dialog_mouse_callback_flag = 0;
  dialog_page_callback = nullptr;
  dialog_stroke = -1;
  dialog_radio_restore = -1;
  dialog_list_callback_switch = 0;
  dialog_list_stroke_state = DialogListStroke{0, -1, 0, 0, 0, 0, 0, 0};
  alert_normal_color = 0x70;
  alert_select_color = 0x07;
  alert_hilite_color = 0x7F;
  options_normal_color = -1;
  options_select_color = -1;
  options_hotkey_color = -1;
  options_select_hotkey_color = -1;
  options_current = 0;
  options_mouse_callback = nullptr;
  options_mouse_callback_flag = 0;
  options_time_callback = nullptr;
  options_hotkey = 0;
  options_hotindex = -1;
}

// The host machine after power-on (virtual clock, headless front end, BIOS,
// keyboard, mouse, DOS, processor, timer chip) and the library at its start.
// Returns the headless front end (owned by the host layer).
inline host::HeadlessFrontEnd* power_on() {
  stop_library_services();
  host::HeadlessFrontEnd* headless = host_test::power_on_headless();
  reset_library();
  return headless;
}

}  // namespace orladev_test
