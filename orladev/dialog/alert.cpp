// Alerts, the say box and the one-line helpers.
#include "orladev/dialog/alert.h"

#include <algorithm>
#include <cstring>

#include "orladev/system/keys.h"

std::int16_t alert_normal_color = 0x70;
std::int16_t alert_select_color = 0x07;
std::int16_t alert_hilite_color = 0x7F;

namespace {

DialogBox say_record{};
char say_space[SAY_SPACE_SIZE];

struct AlertButton {
  int bit;
  const char* label;
};
// The order in which the buttons are added.
constexpr AlertButton kButtons[] = {
    {ALERT_OK, "  OK  "},      {ALERT_YES, " ~Yes "},    {ALERT_NO, "  ~No  "},
    {ALERT_BEGONE, "~Begone"}, {ALERT_CANCEL, "Cancel"},
};

int length(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

int placement(int bit, int set, int count) {
  if (count == 1) return DIALOG_CENTER;
  switch (bit) {
    case ALERT_NO:
      return (set & ALERT_CANCEL) ? DIALOG_LEFT : DIALOG_RIGHT;
    case ALERT_CANCEL:
      return DIALOG_RIGHT;
    default:
      return DIALOG_LEFT;
  }
}

}  // namespace

void dialog_set_alert_colors(int normal, int select, int hilite) {
  alert_normal_color = static_cast<std::int16_t>(normal);
  alert_select_color = static_cast<std::int16_t>(select);
  alert_hilite_color = static_cast<std::int16_t>(hilite);
}

int dialog_alert(int x, int y, int set, const char* title, const char* line1, const char* line2,
                 const char* line3) {
  int count = 0;
  for (const AlertButton& b : kButtons) count += (set & b.bit) ? 1 : 0;
  int width = std::max({length(title), length(line1), length(line2), length(line3)}) + 2;
  width = std::max(width, 10 * count);

  DialogBox* d = dialog_create(x, y, width, alert_normal_color, alert_select_color,
                               alert_hilite_color, nullptr);
  if (d == nullptr) return dialog_error;

  DialogItem* added[5] = {};
  DialogItem* first = nullptr;
  for (int i = 0; i < 5; ++i) {
    const AlertButton& b = kButtons[i];
    if (!(set & b.bit)) continue;
    added[i] = dialog_add_button(d, placement(b.bit, set, count), DIALOG_BUTTON_ROW, b.label);
    if (first == nullptr) first = added[i];
  }
  dialog_add_blank(d);
  dialog_add_message(d, DIALOG_CENTER, DIALOG_NEXT_LINE, title);
  for (const char* line : {line1, line2, line3}) {
    if (line != nullptr) dialog_add_message(d, DIALOG_CENTER, DIALOG_NEXT_LINE, line);
  }
  dialog_add_blank(d);

  int result = 0;
  // Without a single button the alert could never be answered.
  if (first != nullptr) {
    KeyBuffer keys{};
    DialogItem* chosen = dialog_execute(d, &keys, first, first);
    for (int i = 0; i < 5; ++i) {
      if (added[i] != nullptr && added[i] == chosen) result = kButtons[i].bit;
    }
  }
  dialog_destroy(d);
  return result;
}

int dialog_alert_center(int set, const char* title, const char* line1, const char* line2,
                        const char* line3) {
  return dialog_alert(-1, -1, set, title, line1, line2, line3);
}

int dialog_alert_ok(const char* title, const char* line1, const char* line2, const char* line3) {
  return dialog_alert(-1, -1, ALERT_OK, title, line1, line2, line3);
}

DialogBox* dialog_newsay(int x, int y) {
  dialog_set_string_space(&say_record, say_space, SAY_SPACE_SIZE);
  return dialog_create(x, y, -1, -1, -1, -1, &say_record);
}

DialogItem* dialog_say(int x, const char* text) {
  return dialog_add_message(&say_record, x, DIALOG_NEXT_LINE, text);
}

WindowBox* dialog_sayit(int mode, WindowBox* box) {
  switch (mode) {
    case 1: {
      DialogItem* ok = dialog_add_button(&say_record, DIALOG_CENTER, DIALOG_BUTTON_ROW, "  OK  ");
      if (ok != nullptr) say_record.cancel_item = ok;
      KeyBuffer keys{};
      dialog_execute(&say_record, &keys, ok, ok);
      dialog_destroy(&say_record);
      break;
    }
    case 2:
      dialog_show_all(&say_record);
      dialog_destroy_persist(&say_record);
      break;
    case 3:
      dialog_show_all(&say_record);
      break;
    default:
      break;
  }
  *box = say_record.window;
  return box;
}

DialogItem* dialog_left_message(DialogBox* dialog, const char* text) {
  return dialog_add_message(dialog, DIALOG_LEFT, DIALOG_NEXT_LINE, text);
}

DialogItem* dialog_center_message(DialogBox* dialog, const char* text) {
  return dialog_add_message(dialog, DIALOG_CENTER, DIALOG_NEXT_LINE, text);
}

DialogItem* dialog_left_string(DialogBox* dialog, const char* prompt, int width,
                               const char* initial) {
  return dialog_add_string(dialog, DIALOG_LEFT, DIALOG_NEXT_LINE, width, prompt, initial);
}

DialogItem* dialog_left_button(DialogBox* dialog, const char* label) {
  return dialog_add_button(dialog, DIALOG_LEFT, DIALOG_BUTTON_ROW, label);
}

DialogItem* dialog_ok_button(DialogBox* dialog) {
  return dialog_left_button(dialog, "  OK  ");
}

DialogItem* dialog_cancel_button(DialogBox* dialog) {
  return dialog_add_button(dialog, DIALOG_RIGHT, DIALOG_BUTTON_ROW, "Cancel");
}

char* dialog_get_string(DialogBox* dialog, DialogItem* item, char* destination) {
  const char* text = dialog_read_string(dialog, item);
  const std::size_t n = strnlen(text, DIALOG_BUFFER_CHARS);
  std::memcpy(destination, text, n);
  destination[n] = '\0';
  return destination;
}
