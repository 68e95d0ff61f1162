// The console-output trap: line assembly, keyword dispatch and the echo into
// the trap window.
#include "orladev/window/output_trap.h"

#include <cstdint>
#include <cstring>

#include "host/dos.h"
#include "orladev/system/cursor.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"

WindowBox* trap_window = nullptr;
int trap_window_color = 0x07;
int trap_window_width = 0;
char window_incoming_buffer[WINDOW_INCOMING_SIZE] = {};
char* window_incoming_string = window_incoming_buffer;
char* window_next_char = window_incoming_buffer;
AnyCharRoutine window_any_char_routine = nullptr;
int window_num_trap_routines = 0;
char window_trap_string[WINDOW_MAX_TRAPS][WINDOW_TRAP_KEYWORD_SIZE] = {};
TrapRoutine window_trap_routine[WINDOW_MAX_TRAPS] = {};
int window_display_string = 0;
int window_server_installed = 0;

namespace {

constexpr int kCarriageReturn = 0x0D;
constexpr int kFirstPrintable = 0x20;
// The last place a character may go; the byte behind it keeps the terminator.
char* const kLastChar = window_incoming_buffer + WINDOW_INCOMING_SIZE - 1;

host::dos::ConsoleOutputHook saved_hook = nullptr;

void trap_hook(std::uint8_t c) {
  window_server(c);
}

void start_line() {
  window_incoming_string = window_incoming_buffer;
  window_next_char = window_incoming_buffer;
}

void copy_cell(int x, int from_y, int to_y) {
  const std::uint8_t* from = screen_cell(x, from_y);
  std::uint8_t* to = screen_cell(x, to_y);
  if (from == nullptr || to == nullptr) return;
  to[0] = from[0];
  to[1] = from[1];
}

// Moves the interior rows of the trap window below the first one up by a
// row, from column x on, and blanks the last interior row.
void scroll_up(int x) {
  const WindowBox& w = *trap_window;
  mouse_hide();
  for (int y = w.ul_y + 2; y <= w.lr_y - 1; ++y) {
    for (int i = 0; i < trap_window_width; ++i) copy_cell(x + i, y, y - 1);
  }
  screen_wipe_line(x, w.lr_y - 1, trap_window_width, ' ', trap_window_color);
  mouse_show();
}

// Writes the line at the cursor and moves the cursor to the next row,
// scrolling when that row is the window's bottom frame.
void echo_line() {
  const int cut = trap_window_width < 0 ? 0 : trap_window_width;
  if (cut < WINDOW_INCOMING_SIZE) window_incoming_buffer[cut] = '\0';
  int x = 0;
  int y = 0;
  cursor_get_pos(&x, &y);
  screen_show_line(x, y, window_incoming_buffer);
  ++y;
  if (y >= trap_window->lr_y) {
    y = trap_window->lr_y - 1;
    scroll_up(x);
  }
  cursor_set_pos(x, y);
}

}  // namespace

void window_trap_output(WindowBox* window, AnyCharRoutine any_routine,
                        std::initializer_list<TrapEntry> traps) {
  trap_window = window;
  if (window != nullptr) {
    trap_window_color = window_normal_color(window);
    screen_set_colors(trap_window_color, trap_window_color);
    trap_window_width = window->lr_x - window->ul_x - 1;
    screen_set_line_width(trap_window_width);
    cursor_set_pos(window->ul_x + 1, window->ul_y + 1);
  }
  start_line();
  window_any_char_routine = any_routine;
  window_num_trap_routines = 0;
  for (const TrapEntry& entry : traps) {
    if (window_num_trap_routines >= WINDOW_MAX_TRAPS) break;
    char* slot = window_trap_string[window_num_trap_routines];
    const char* keyword = entry.keyword != nullptr ? entry.keyword : "";
    const std::size_t n = strnlen(keyword, WINDOW_TRAP_KEYWORD_SIZE - 1);
    std::memcpy(slot, keyword, n);
    slot[n] = '\0';
    window_trap_routine[window_num_trap_routines] = entry.routine;
    ++window_num_trap_routines;
  }
  // Trapping again before the restore finds our own hook in force: the one
  // saved the first time is what the restore must bring back.
  const host::dos::ConsoleOutputHook previous = host::dos::set_console_output_hook(trap_hook);
  if (previous != trap_hook) saved_hook = previous;
  window_server_installed = -1;
}

void window_restore_output() {
  if (window_server_installed != 0) {
    host::dos::set_console_output_hook(saved_hook);
    saved_hook = nullptr;
  }
  window_server_installed = 0;
}

void window_server(int c) {
  if (window_any_char_routine != nullptr && (c >= kFirstPrintable || c == kCarriageReturn)) {
    c = window_any_char_routine(c);
  }
  if (c == 0) return;
  if (c >= kFirstPrintable) {
    // Past 255 characters the rest of the line is dropped.
    if (window_next_char < kLastChar) *window_next_char++ = static_cast<char>(c);
    return;
  }
  if (c != kCarriageReturn) return;

  *window_next_char = '\0';
  window_display_string = -1;
  for (int i = 0; i < window_num_trap_routines && i < WINDOW_MAX_TRAPS; ++i) {
    const char* keyword = window_trap_string[i];
    if (std::strncmp(window_incoming_buffer, keyword, std::strlen(keyword)) == 0 &&
        window_trap_routine[i] != nullptr) {
      window_trap_routine[i]();
    }
  }
  if (window_display_string != 0 && trap_window != nullptr) echo_line();
  start_line();
}
