// The critical-error box and its place in the host's critical-error hook.
#include "orladev/dialog/critical.h"

#include <cstdio>

#include "host/bios.h"
#include "host/dos.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"
#include "orladev/dialog/engine.h"
#include "orladev/system/cursor.h"
#include "orladev/window/screen.h"

namespace {

constexpr int kMessageSize = 80;
constexpr int kWorkSize = 256;

constexpr const char* kErrorTexts[] = {
    "Write protect",                 // 00h
    "Unknown unit",                  // 01h
    "Drive not ready",               // 02h
    "Unknown command",               // 03h
    "Data error",                    // 04h
    "Bad request structure length",  // 05h
    "Seek error",                    // 06h
    "Unknown format",                // 07h
    "Sector not found",              // 08h
    "Printer out of paper",          // 09h
    "Write fault",                   // 0Ah
    "Read fault",                    // 0Bh
    "General",                       // 0Ch
    "",                              // 0Dh
    "",                              // 0Eh
    "Invalid disk change",           // 0Fh
};
constexpr int kErrorTextCount = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
static_assert(kErrorTextCount == 0x10);

// The box is built afresh in the same record and string space for every
// error; its window keeps no save-under (the whole screen is saved instead).
DialogBox crit_dialog{};
char crit_work[kWorkSize];

host::dos::CriticalErrorHook saved_hook = nullptr;
int trapped = 0;

const char* error_text(int code) {
  return code >= 0 && code < kErrorTextCount ? kErrorTexts[code] : "";
}

host::dos::CriticalAnswer critical_hook(const host::dos::CriticalError& error) {
  const int ax = ((error.flags & 0xFF) << 8) | (error.drive & 0xFF);
  const int answer = DIALOG_CRITICAL_ERROR_HANDLER(ax, error.code & 0xFF);
  return static_cast<host::dos::CriticalAnswer>(answer);
}

// The cursor as the interrupted program left it; the box moves and hides it.
struct CursorState {
  int x = 0;
  int y = 0;
  int start = 0;
  int end = 0;
};

CursorState save_cursor() {
  CursorState c;
  cursor_get_pos(&c.x, &c.y);
  host::bios::cursor_shape(c.start, c.end);
  return c;
}

void restore_cursor(const CursorState& c) {
  cursor_set_size(c.start, c.end);
  cursor_set_pos(c.x, c.y);
}

// The engine state of a dialog the error may have broken into (a file list
// reading an empty drive): building and running the box resets it, so it is
// put back when the box is done.
class EngineState {
 public:
  EngineState() = default;
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
  ~EngineState() {
    dialog_mouse_callback = mouse_callback;
    dialog_mouse_callback_flag = mouse_callback_flag;
    dialog_page_callback = page_callback;
    dialog_stroke = stroke;
    dialog_radio_restore = radio_restore;
    dialog_list_callback_switch = list_callback_switch;
    dialog_list_stroke_state = list_stroke;
  }

 private:
  DialogMouseCallback mouse_callback = dialog_mouse_callback;
  std::int16_t mouse_callback_flag = dialog_mouse_callback_flag;
  DialogPageCallback page_callback = dialog_page_callback;
  std::int16_t stroke = dialog_stroke;
  std::int16_t radio_restore = dialog_radio_restore;
  std::int16_t list_callback_switch = dialog_list_callback_switch;
  DialogListStroke list_stroke = dialog_list_stroke_state;
};

}  // namespace

void dialog_trap_critical() {
  // Trapping again finds our own hook in force; the first saved one stays.
  const host::dos::CriticalErrorHook previous = host::dos::set_critical_error_hook(critical_hook);
  if (previous != critical_hook) saved_hook = previous;
  trapped = -1;
}

void dialog_restore_critical() {
  if (trapped == 0) return;
  host::dos::set_critical_error_hook(saved_hook);
  saved_hook = nullptr;
  trapped = 0;
}

int DIALOG_CRITICAL_ERROR_HANDLER(int ax, int di) {
  int result = CRITICAL_ABORT;
  const int flags = (ax >> 8) & 0xFF;
  const int code = di & 0xFF;

  char message[kMessageSize];
  std::snprintf(message, sizeof message, "%s error %s device.", error_text(code),
                (flags & host::dos::kCriticalWrite) ? "writing" : "reading");

  const EngineState engine;
  dialog_set_string_space(&crit_dialog, crit_work, kWorkSize);
  DialogBox* d = dialog_create(-1, -1, -1, 0x47, 0x74, 0x4F, &crit_dialog);
  if (d == nullptr) return result;

  dialog_add_blank(d);
  dialog_center_message(d, message);
  dialog_add_blank(d);

  DialogItem* retry = nullptr;
  DialogItem* ignore = nullptr;
  DialogItem* fail = nullptr;
  if (flags & host::dos::kCriticalRetryAllowed) retry = dialog_left_button(d, "~Retry");
  if (flags & host::dos::kCriticalIgnoreAllowed) ignore = dialog_left_button(d, "~Ignore");
  if (flags & host::dos::kCriticalFailAllowed) fail = dialog_left_button(d, "~Fail");
  const bool others = retry != nullptr || ignore != nullptr || fail != nullptr;
  DialogItem* abort_button =
      dialog_add_button(d, others ? DIALOG_RIGHT : DIALOG_CENTER, DIALOG_BUTTON_ROW, "~Abort");
  if (abort_button == nullptr) return result;

  DialogItem* focus = retry != nullptr ? retry : abort_button;
  d->cancel_item = abort_button;

  const CursorState cursor = save_cursor();
  screen_save();
  // The saved screen brings back what the box covers: no save-under.
  d->status = static_cast<std::int16_t>(d->status | DIALOG_OPEN);
  DialogItem* chosen = dialog_execute(d, nullptr, focus, focus);
  screen_restore();
  restore_cursor(cursor);

  if (chosen == abort_button) {
    result = CRITICAL_ABORT;
  } else if (chosen != nullptr && chosen == retry) {
    result = CRITICAL_RETRY;
  } else if (chosen != nullptr && chosen == ignore) {
    result = CRITICAL_IGNORE;
  } else {
    result = CRITICAL_FAIL;
  }
  return result;
}
