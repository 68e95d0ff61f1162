// Ready-made dialogs on top of the dialog engine: the alert box (centred
// lines over a row of standard buttons), the say box (a message window built
// line by line and waited on, left on the screen or closed later), and
// one-line helpers with the placement codes filled in.
#pragma once

#include <cstdint>

#include "orladev/dialog/dialog.h"

// Alert button set bits; the same values are the alert's results.
inline constexpr int ALERT_CANCEL = 0x01;
inline constexpr int ALERT_OK = 0x02;
inline constexpr int ALERT_YES = 0x04;
inline constexpr int ALERT_NO = 0x08;
inline constexpr int ALERT_BEGONE = 0x10;

extern std::int16_t alert_normal_color;
extern std::int16_t alert_select_color;
extern std::int16_t alert_hilite_color;

void dialog_set_alert_colors(int normal, int select, int hilite);
// The result of the button chosen, 0 when none, or the negative dialog_error
// when the alert could not be created. Lines may be null; the title may not.
int dialog_alert(int x, int y, int set, const char* title, const char* line1, const char* line2,
                 const char* line3);
int dialog_alert_center(int set, const char* title, const char* line1, const char* line2,
                        const char* line3);
int dialog_alert_ok(const char* title, const char* line1, const char* line2, const char* line3);

// The say box: one record and one 1024-byte string space, reused by every say box.
inline constexpr int SAY_SPACE_SIZE = 1024;
DialogBox* dialog_newsay(int x, int y);
DialogItem* dialog_say(int x, const char* text);
// Mode 1 waits for OK, 2 leaves the image on the screen, 3 leaves the box
// open (the caller closes it with window_destroy on its copy). The window is
// copied into `box`, which is returned.
WindowBox* dialog_sayit(int mode, WindowBox* box);

DialogItem* dialog_left_message(DialogBox* dialog, const char* text);
DialogItem* dialog_center_message(DialogBox* dialog, const char* text);
DialogItem* dialog_left_string(DialogBox* dialog, const char* prompt, int width,
                               const char* initial);
DialogItem* dialog_left_button(DialogBox* dialog, const char* label);
DialogItem* dialog_ok_button(DialogBox* dialog);
DialogItem* dialog_cancel_button(DialogBox* dialog);
// Copies the field's text into `destination` (81 bytes) and returns it.
char* dialog_get_string(DialogBox* dialog, DialogItem* item, char* destination);
