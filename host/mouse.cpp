#include "host/mouse.h"

#include <algorithm>
#include <array>

#include "host/bios.h"
#include "host/frontend.h"

namespace host::mouse {
namespace {

constexpr int kVirtualWidth = 640;
constexpr int kPressReads = 2;

struct Shown {
  int buttons;
  int reads_left;  // reads still owed before a later state may show
  bool read;       // seen by a read at least once
};

struct MouseState {
  bool present = true;
  int counter = -1;
  int x = 320;
  int y = 100;
  int buttons = 0;
  // The button states status reads are to show, oldest first; the last is
  // the live one. A press released before any read saw it (terminals often
  // report a quick click's press and release together) is shown for
  // kPressReads reads: two, because a program commonly reads once to notice
  // a stroke and once more as the stroke's own first step. Every release
  // between two presses is shown for a read, so the two clicks of a double
  // click stay two, however close together they come.
  std::array<Shown, 8> shown{{{0, 0, true}}};
  int shown_count = 1;
  int min_x = 0;
  int max_x = kVirtualWidth - 1;
  int min_y = 0;
  int max_y = 199;
  int mickey_x = 8;
  int mickey_y = 16;
  int handler_mask = 0;
  EventHandler handler = nullptr;
  std::uint64_t status_reads = 0;
};

MouseState& state() {
  static MouseState s;
  return s;
}

// The vertical extent of the current video mode in virtual units: 8 per text row.
int full_height() {
  const int mode = bios::video_mode();
  if (mode <= 3 || mode == 7) return bios::text_rows() * 8;
  return 200;
}

void clip(MouseState& s) {
  s.x = std::clamp(s.x, s.min_x, s.max_x);
  s.y = std::clamp(s.y, s.min_y, s.max_y);
}

// Function 07h/08h take the two values in either order.
void order(int& lo, int& hi) {
  if (lo > hi) std::swap(lo, hi);
}

// Moves on from states that have been shown for their reads.
void drop_shown(MouseState& s) {
  int done = 0;
  while (s.shown_count - done > 1 && s.shown[static_cast<std::size_t>(done)].reads_left <= 0)
    ++done;
  if (done == 0) return;
  std::move(s.shown.begin() + done, s.shown.begin() + s.shown_count, s.shown.begin());
  s.shown_count -= done;
}

// A new live button state. A full list (a terminal does not report eight
// clicks within two reads) gives up the newest state still to show.
void show_buttons(MouseState& s, int buttons, int old_buttons) {
  Shown& last = s.shown[static_cast<std::size_t>(s.shown_count - 1)];
  if (last.read) last.reads_left = 0;  // seen as it was: no need to hold it
  const bool press = (buttons & ~old_buttons) != 0;
  const Shown next{buttons, press ? kPressReads : 1, false};
  if (s.shown_count < static_cast<int>(s.shown.size())) {
    s.shown[static_cast<std::size_t>(s.shown_count++)] = next;
  } else {
    last = next;
  }
  drop_shown(s);
}

// Event bits of the driver: 0 moved, 1/2 left down/up, 3/4 right down/up, 5/6 middle down/up.
int button_events(int before, int after) {
  int events = 0;
  for (int b = 0; b < 3; ++b) {
    const int bit = 1 << b;
    if (!(before & bit) && (after & bit)) events |= 1 << (1 + 2 * b);
    if ((before & bit) && !(after & bit)) events |= 1 << (2 + 2 * b);
  }
  return events;
}

}  // namespace

bool driver_present() {
  return state().present;
}

void set_driver_present(bool present) {
  state().present = present;
}

int reset() {
  MouseState& s = state();
  if (!s.present) return 0;
  s.counter = -1;
  s.shown[0] = {s.buttons, 0, true};
  s.shown_count = 1;
  s.handler = nullptr;
  s.handler_mask = 0;
  s.min_x = 0;
  s.max_x = kVirtualWidth - 1;
  s.min_y = 0;
  s.max_y = full_height() - 1;
  s.x = kVirtualWidth / 2;
  s.y = full_height() / 2;
  s.mickey_x = 8;
  s.mickey_y = 16;
  return 2;
}

void show_cursor() {
  MouseState& s = state();
  if (s.present && s.counter < 0) ++s.counter;
}

void hide_cursor() {
  MouseState& s = state();
  if (s.present) --s.counter;
}

int cursor_counter() {
  return state().counter;
}

bool cursor_visible() {
  const MouseState& s = state();
  return s.present && s.counter == 0;
}

int status(int& x, int& y) {
  MouseState& s = state();
  ++s.status_reads;
  x = s.x;
  y = s.y;
  Shown& front = s.shown[0];
  const int buttons = front.buttons;
  front.read = true;
  if (front.reads_left > 0) --front.reads_left;
  drop_shown(s);
  return s.present ? buttons : 0;
}

std::uint64_t status_reads() {
  return state().status_reads;
}

void position(int& x, int& y) {
  x = state().x;
  y = state().y;
}

int held_buttons() {
  return state().buttons;
}

void set_position(int x, int y) {
  MouseState& s = state();
  if (!s.present) return;
  s.x = x;
  s.y = y;
  clip(s);
}

void set_horizontal_range(int min, int max) {
  MouseState& s = state();
  if (!s.present) return;
  order(min, max);
  s.min_x = min;
  s.max_x = max;
  clip(s);
}

void set_vertical_range(int min, int max) {
  MouseState& s = state();
  if (!s.present) return;
  order(min, max);
  s.min_y = min;
  s.max_y = max;
  clip(s);
}

void set_mickey_ratio(int horizontal, int vertical) {
  MouseState& s = state();
  if (!s.present) return;
  if (horizontal > 0) s.mickey_x = horizontal;
  if (vertical > 0) s.mickey_y = vertical;
}

void mickey_ratio(int& horizontal, int& vertical) {
  horizontal = state().mickey_x;
  vertical = state().mickey_y;
}

EventHandler swap_event_handler(int mask, EventHandler handler, int& old_mask) {
  MouseState& s = state();
  old_mask = s.handler_mask;
  const EventHandler old = s.handler;
  s.handler_mask = handler != nullptr ? mask : 0;
  s.handler = handler;
  return old;
}

void feed(int x, int y, int buttons) {
  MouseState& s = state();
  if (!s.present) return;
  note_input();
  const int old_x = s.x;
  const int old_y = s.y;
  const int old_buttons = s.buttons;
  s.x = x;
  s.y = y;
  clip(s);
  s.buttons = buttons & 7;
  if (s.buttons != old_buttons) show_buttons(s, s.buttons, old_buttons);
  int events = button_events(old_buttons, s.buttons);
  if (s.x != old_x || s.y != old_y) events |= 1;
  if (s.handler != nullptr && (events & s.handler_mask) != 0) {
    s.handler(events & s.handler_mask, s.buttons, s.x, s.y);
  }
}

void reset_all() {
  MouseState& s = state();
  s = MouseState{};
  reset();
}

}  // namespace host::mouse
