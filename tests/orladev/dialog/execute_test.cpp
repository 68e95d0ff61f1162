// Running dialogs: keys by the focus item's kind, hot keys, the default and
// cancel rules, focus movement and its redraws, check boxes and radio groups,
// the mouse strokes and the callbacks.
#include <string>

#include "dialog_fixture.h"

namespace {

class ExecuteTest : public DialogTest {
 protected:
  // Shows the dialog and puts the focus on `item`, as dialog_execute would.
  static void focus_on(DialogBox* d, DialogItem* item) {
    dialog_show_all(d);
    d->active_item = item->id;
    dialog_move_focus(d, 0, 0, 0);
  }
  static std::string cells(int x, int y, int n) { return text(x, y, n); }
  // A "[script]" cell position of an item: its first cell on its row.
  static std::string at(DialogBox* d, DialogItem* it, int dx = 0) {
    const int y = it->y == DIALOG_BUTTON_ROW ? d->window.lr_y - 1 : d->base_y + it->y;
    return std::to_string(d->base_x + it->x + dx) + " " + std::to_string(y);
  }
};

TEST_F(ExecuteTest, PlainLetterIsAHotKeyWhileACheckBoxHasTheFocus) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* abort = dialog_add_button(d, -2, -1, "~Abort");
  script("a");
  EXPECT_EQ(dialog_execute(d, nullptr, box, ok), abort);
  EXPECT_EQ(box->status & DIALOG_CHECKED, 0);
  EXPECT_NE(d->status & DIALOG_ENDING, 0);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, ADialogRunsOnceAndASecondRunEndsAtOnce) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  script("<Tab><Enter>");
  EXPECT_EQ(dialog_execute(d, nullptr, box, ok), ok);
  EXPECT_EQ(dialog_execute(d, nullptr, box, ok), box) << "no input is needed to end it";
  dialog_destroy(d);
}

TEST_F(ExecuteTest, InAStringFieldLettersAreTypedAndAltLettersAreHotKeys) {
  DialogBox* d = make();
  DialogItem* field = dialog_add_string(d, -2, -2, 10, "Name: ", nullptr);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* abort = dialog_add_button(d, -2, -1, "~Abort");
  script("a<Alt-a>");
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), abort);
  EXPECT_STREQ(dialog_read_string(d, field), "a");
  dialog_destroy(d);
}

TEST_F(ExecuteTest, EveryMatchingHotKeyIsVisitedAndTheLastKeepsTheFocus) {
  DialogBox* d = make();
  DialogItem* one = dialog_add_checkbox(d, -2, -2, 0, "~X one", 1);
  DialogItem* two = dialog_add_checkbox(d, -2, -2, 0, "~x two", 2);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  script("X");
  when_waiting([&] {
    EXPECT_EQ(d->active_item, two->id);
    EXPECT_EQ(one->status & DIALOG_CHECKED, DIALOG_CHECKED);
    EXPECT_EQ(two->status & DIALOG_CHECKED, DIALOG_CHECKED);
    user->key(host::keys::kEnter);
  });
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), ok) << "Enter on a check box picks the default";
  EXPECT_EQ(two->status & DIALOG_CHECKED, DIALOG_CHECKED) << "Enter does not toggle";
  dialog_destroy(d);
}

TEST_F(ExecuteTest, TabSkipsTheRestOfARadioGroupWhileDownVisitsIt) {
  DialogBox* d = make();
  DialogItem* r1 = dialog_add_checkbox(d, -2, -2, 1, "one", 0);
  DialogItem* r2 = dialog_add_checkbox(d, -2, -2, 0, "two", 0);
  dialog_add_checkbox(d, -2, -2, 0, "three", 0);
  dialog_add_message(d, -2, -2, "a message takes no focus");
  DialogItem* after = dialog_add_checkbox(d, -2, -2, 0, "plain", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  d->default_item = ok;
  focus_on(d, r1);
  dialog_handle_key(d, KEY_TAB);
  EXPECT_EQ(d->active_item, after->id);
  dialog_handle_key(d, KEY_SHIFT_TAB);
  EXPECT_EQ(d->active_item, r1->id + 2) << "back into the group at its last member";
  focus_on(d, r1);
  dialog_handle_key(d, KEY_DOWN);
  EXPECT_EQ(d->active_item, r2->id);
  focus_on(d, r1);
  dialog_handle_key(d, KEY_UP);
  EXPECT_EQ(d->active_item, ok->id) << "moving up from the first item wraps to the last";
  dialog_destroy(d);
}

struct EndCase {
  const char* name;
  bool cancel_button;
  bool default_argument;
  const char* keys;
  const char* expected;  // label of the item returned
};

TEST_F(ExecuteTest, EscapeAndEnterFollowTheDefaultAndCancelRules) {
  const EndCase cases[] = {
      {"Escape without Cancel gives the default", false, true, "<Esc>", "  OK  "},
      {"Escape with Cancel gives Cancel", true, true, "<Esc>", "Cancel"},
      {"Escape, Cancel, no default argument", true, false, "<Esc>", "Cancel"},
      {"Enter on a check box without default argument", true, false, "<Enter>", "Cancel"},
      {"Enter on a check box gives the default", true, true, "<Enter>", "  OK  "},
      {"Space on a check box then Enter", false, true, " <Enter>", "  OK  "},
      {"Enter on a focused button presses it", true, true, "<Tab><Tab><Enter>", "Cancel"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogBox* d = make();
    DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
    DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
    if (c.cancel_button) dialog_cancel_button(d);
    script(c.keys);
    DialogItem* got = dialog_execute(d, nullptr, box, c.default_argument ? ok : nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->prompt, c.expected);
    const bool toggled = std::string(c.keys).find(' ') != std::string::npos;
    EXPECT_EQ(dialog_read_checkbox(d, box), toggled ? 1 : 0);
    dialog_destroy(d);
  }
}

TEST_F(ExecuteTest, CheckingARadioButtonUnchecksTheOthers) {
  DialogBox* d = make();
  DialogItem* r1 = dialog_add_checkbox(d, -2, -2, 1, "one", 0);
  DialogItem* r2 = dialog_add_checkbox(d, -2, -2, 0, "two", 0);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  d->default_item = ok;
  focus_on(d, r2);
  dialog_handle_key(d, KEY_SPACE);
  EXPECT_EQ(dialog_read_checkbox(d, r1), 0);
  EXPECT_EQ(dialog_read_checkbox(d, r2), 1);
  EXPECT_EQ(ch(d->base_x + r1->x2, d->base_y + r1->y), ' ');
  EXPECT_EQ(ch(d->base_x + r2->x2, d->base_y + r2->y), 0x07);
  EXPECT_EQ(cells(d->base_x + r2->x, d->base_y + r2->y, 7), std::string("(\x07) two"));
  dialog_handle_key(d, KEY_SPACE);
  EXPECT_EQ(dialog_read_checkbox(d, r2), 1) << "a checked radio button stays checked";
  dialog_destroy(d);
}

int toggles_seen = 0;
int end_on_toggle(DialogBox*, DialogItem* item) {
  ++toggles_seen;
  return item->status & DIALOG_CHECKED;
}

TEST_F(ExecuteTest, CheckBoxCallbackEndsTheDialogAfterTheToggle) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  dialog_set_checkbox_callback(d, end_on_toggle);
  toggles_seen = 0;
  script(" ");
  EXPECT_EQ(dialog_execute(d, nullptr, box, ok), box);
  EXPECT_EQ(dialog_error, DIALOG_ERR_CALLBACK);
  EXPECT_EQ(dialog_read_checkbox(d, box), 1);
  EXPECT_EQ(toggles_seen, 1);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, LeavingAButtonForACheckBoxBringsBackTheDefaultButton) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* other = dialog_add_button(d, -2, -1, "Other");
  d->default_item = ok;
  d->active_button = ok->id;
  focus_on(d, other);
  const int y = d->window.lr_y - 1;
  EXPECT_EQ(d->active_button, other->id);
  EXPECT_EQ(attr(d->base_x + other->x, y), d->hilite_color);
  EXPECT_EQ(attr(d->base_x + ok->x, y), d->normal_color);
  dialog_move_focus(d, box->id - d->active_item, 0, 0);
  EXPECT_EQ(d->active_button, ok->id);
  EXPECT_EQ(attr(d->base_x + ok->x, y), d->hilite_color) << "the default's brackets turn bright";
  EXPECT_EQ(attr(d->base_x + ok->x + 7, y), d->hilite_color);
  EXPECT_EQ(attr(d->base_x + other->x, y), d->normal_color);
  EXPECT_EQ(attr(d->base_x + ok->x + 3, y), d->normal_color) << "the label stays normal";
  dialog_move_focus(d, other->id - d->active_item, 1, 0);
  EXPECT_EQ(attr(d->base_x + other->x + 2, y), d->select_color) << "a pressed button";
  dialog_destroy(d);
}

TEST_F(ExecuteTest, SidewaysPrefersTheNearestItemOnTheSameLineOrAbove) {
  DialogBox* d = make();
  DialogItem* left = dialog_add_checkbox(d, 2, 0, 0, "left", 1);
  DialogItem* right = dialog_add_checkbox(d, 20, 0, 0, "right", 2);
  dialog_add_checkbox(d, 22, 1, 0, "below", 3);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* cancel = dialog_add_button(d, -3, -1, "Cancel");
  d->default_item = ok;
  focus_on(d, left);
  dialog_go_sideways(d, 1);
  EXPECT_EQ(d->active_item, right->id) << "the same line before the line below";
  dialog_go_sideways(d, 1);
  EXPECT_EQ(d->active_item, cancel->id) << "the button row counts as above every line";
  dialog_go_sideways(d, 1);
  EXPECT_EQ(d->active_item, left->id) << "no candidate: one step on, wrapping";
  focus_on(d, ok);
  dialog_handle_key(d, KEY_RIGHT);
  EXPECT_EQ(d->active_item, cancel->id);
  dialog_handle_key(d, KEY_LEFT);
  EXPECT_EQ(d->active_item, ok->id);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, DrawsCheckBoxesMessagesAndFieldsInTheirColours) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 1, "~Sound", 1);
  DialogItem* grey = dialog_add_checkbox(d, -2, -2, 0, "Grey", 2);
  dialog_grey_checkbox(grey);
  DialogItem* msg = dialog_add_message(d, -2, -2, "~Note");
  dialog_add_message(d, -2, -2, nullptr);
  DialogItem* field = dialog_add_string(d, -2, -2, 6, "~Dir: ", "C:\\X");
  dialog_add_button(d, -1, -1, "  OK  ");
  dialog_show_all(d);
  const int bx = d->base_x;
  const int by = d->base_y;
  EXPECT_EQ(cells(bx + box->x, by + box->y, 9), "[X] Sound");
  EXPECT_EQ(attr(bx + box->x + 4, by + box->y), d->hilite_color);
  EXPECT_EQ(attr(bx + box->x + 5, by + box->y), d->normal_color);
  EXPECT_EQ(cells(bx + grey->x, by + grey->y, 8), "[ ] Grey");
  EXPECT_EQ(attr(bx + grey->x + 4, by + grey->y), dialog_dim_color);
  EXPECT_EQ(cells(bx + msg->x, by + msg->y, 4), "Note");
  EXPECT_EQ(ch(d->window.ul_x, by + 3), 0xC3) << "a message without text is a separator";
  EXPECT_EQ(ch(d->window.lr_x, by + 3), 0xB4);
  EXPECT_EQ(cells(bx + field->x, by + field->y, 13), "Dir: [C:\\X  ]");
  dialog_destroy(d);
}

TEST_F(ExecuteTest, ClickingButtonsAndCheckBoxes) {
  DialogBox* d = make();
  DialogItem* box = dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* other = dialog_add_button(d, -3, -1, "Other");
  dialog_show_all(d);
  script("<Click " + at(d, box, 2) + "><Wait 200ms><Click " + at(d, other, 3) + ">");
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), other);
  EXPECT_EQ(dialog_read_checkbox(d, box), 1);
  dialog_destroy(d);

  // The frame line under the button row counts as the button.
  d = make();
  dialog_add_checkbox(d, -2, -2, 0, "Box", 1);
  ok = dialog_add_button(d, -2, -1, "  OK  ");
  other = dialog_add_button(d, -3, -1, "Other");
  dialog_show_all(d);
  script("<Click " + std::to_string(d->base_x + other->x) + " " + std::to_string(d->window.lr_y) +
         ">");
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), other);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, ReleasingOffAPressedButtonKeepsTheDialogRunning) {
  DialogBox* d = make();
  DialogItem* msg = dialog_add_message(d, -2, -2, "Some text for width");
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  DialogItem* other = dialog_add_button(d, -3, -1, "Other");
  dialog_cancel_button(d);
  dialog_show_all(d);
  script("<Press " + at(d, other, 1) + "><Move " + at(d, msg, 2) + "><Release " + at(d, msg, 2) +
         ">");
  when_waiting([&] {
    EXPECT_EQ(d->active_item, other->id);
    EXPECT_EQ(d->status & DIALOG_ENDING, 0);
    EXPECT_EQ(attr(d->base_x + other->x + 2, d->window.lr_y - 1), d->normal_color)
        << "drawn released again";
    user->key(host::keys::kEnter);
  });
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), other);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, PressedRadioButtonIsCheckedAtOnceAndRestoredWhenReleasedElsewhere) {
  DialogBox* d = make();
  DialogItem* r1 = dialog_add_checkbox(d, -2, -2, 1, "one", 0);
  DialogItem* r2 = dialog_add_checkbox(d, -2, -2, 0, "two", 0);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  dialog_show_all(d);
  script("<Press " + at(d, r2, 1) + ">");
  when_waiting([&] {
    EXPECT_EQ(dialog_read_checkbox(d, r2), 1) << "checked at the press";
    EXPECT_EQ(dialog_read_checkbox(d, r1), 0);
    script("<Move " + at(d, r2, 30) + "><Release " + at(d, r2, 30) + ">");
    when_waiting([&] {
      EXPECT_EQ(dialog_read_checkbox(d, r1), 1) << "the member checked before comes back";
      EXPECT_EQ(dialog_read_checkbox(d, r2), 0);
      EXPECT_EQ(ch(d->base_x + r1->x2, d->base_y + r1->y), 0x07);
      EXPECT_EQ(ch(d->base_x + r2->x2, d->base_y + r2->y), ' ');
      user->key(host::keys::kEsc);
    });
  });
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), ok);
  dialog_destroy(d);
}

TEST_F(ExecuteTest, DraggingAcrossARadioGroupChecksTheMemberUnderTheMouse) {
  DialogBox* d = make();
  DialogItem* r1 = dialog_add_checkbox(d, -2, -2, 1, "one", 0);
  dialog_add_checkbox(d, -2, -2, 0, "two", 0);
  DialogItem* r3 = dialog_add_checkbox(d, -2, -2, 0, "three", 0);
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  dialog_show_all(d);
  script("<Press " + at(d, r1, 1) + "><Move " + at(d, r3, 1) + "><Release " + at(d, r3, 1) +
         "><Esc>");
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), ok);
  EXPECT_EQ(dialog_read_checkbox(d, r3), 1);
  EXPECT_EQ(dialog_read_checkbox(d, r1), 0);
  dialog_destroy(d);
}

int outside_clicks = 0;
int end_on_outside_click(int, int, int x, int y, int) {
  ++outside_clicks;
  return x == 0 && y == 0;
}

TEST_F(ExecuteTest, MouseCallbackForAClickOutsideEndsWithNull) {
  DialogBox* d = make();
  DialogItem* ok = dialog_add_button(d, -1, -1, "  OK  ");
  dialog_set_mouse_callback(0, end_on_outside_click);
  outside_clicks = 0;
  script("<Click 1 1><Wait 200ms><Click 0 0>");
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_CALLBACK);
  EXPECT_EQ(outside_clicks, 2);
  dialog_destroy(d);
  // Creating a dialog clears the mouse callback.
  d = make();
  EXPECT_EQ(dialog_mouse_callback, nullptr);
  dialog_destroy(d);
}

DialogItem* paged_field = nullptr;
int page_calls = 0;
int count_pages(DialogBox*, DialogItem* item, int key) {
  if (item == paged_field && (key == KEY_PGUP || key == KEY_PGDN)) ++page_calls;
  return 0;
}

TEST_F(ExecuteTest, PageKeysInAFieldCallThePageCallbackAndReselectTheText) {
  DialogBox* d = make();
  DialogItem* field = dialog_add_string(d, -2, -2, 10, "F: ", "abc");
  DialogItem* ok = dialog_add_button(d, -2, -1, "  OK  ");
  paged_field = field;
  page_calls = 0;
  dialog_set_page_callback(count_pages);
  script("<Home><PgDn><PgUp>");
  when_waiting([&] {
    EXPECT_EQ(page_calls, 2);
    EXPECT_EQ(d->active_item, field->id);
    EXPECT_EQ(d->buf_select[field->buf_id], -1);
    EXPECT_EQ(d->buf_cursor[field->buf_id], 3);
    user->key(host::keys::kEnter);
  });
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), field) << "Enter in a field ends with it";
  dialog_destroy(d);
}

}  // namespace
