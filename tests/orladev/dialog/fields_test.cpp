// String fields: typing in insert and overtype mode, cursor moves, the
// selection and its deletion, one-cell fields, mouse selection, and input of
// any length staying inside the field.
#include <cstring>
#include <string>

#include "dialog_fixture.h"

namespace {

class FieldTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    d = make();
    field = dialog_add_string(d, -2, -2, 5, "F: ", nullptr);
    ok = dialog_add_button(d, -2, -1, "  OK  ");
    d->default_item = ok;
    dialog_show_all(d);
    d->active_item = field->id;
    dialog_move_focus(d, 0, 0, 0);
  }
  void TearDown() override {
    dialog_destroy(d);
    DialogTest::TearDown();
  }
  void set(const char* text, int cursor) {
    std::strcpy(dialog_read_string(d, field), text);
    d->buf_select[b()] = 0;
    d->buf_cursor[b()] = static_cast<std::int16_t>(cursor);
  }
  void select(int base, int target) {
    d->buf_select[b()] = -1;
    d->buf_selbase[b()] = static_cast<std::int16_t>(base);
    d->buf_seltarget[b()] = static_cast<std::int16_t>(target);
  }
  void keys(const std::string& typed) {
    for (char c : typed) dialog_field_key(d, field, static_cast<unsigned char>(c));
  }
  void key(int k) { dialog_field_key(d, field, k); }
  int b() const { return field->buf_id; }
  std::string value() const { return dialog_read_string(d, field); }
  int cursor() const { return d->buf_cursor[b()]; }
  // The edit area as shown.
  std::string shown() const {
    return text(d->base_x + field->x2, d->base_y + field->y, field->buf_width);
  }

  DialogBox* d = nullptr;
  DialogItem* field = nullptr;
  DialogItem* ok = nullptr;
};

TEST_F(FieldTest, TypingStopsAtTheFieldWidth) {
  set("ABC", 3);
  keys("DEF");
  EXPECT_EQ(value(), "ABCDE");
  EXPECT_EQ(cursor(), 5);
  EXPECT_EQ(shown(), "ABCDE");
}

TEST_F(FieldTest, TypingBehindTheTextFillsTheGapWithBlanks) {
  set("ABC", 3);
  key(KEY_RIGHT);
  key(KEY_RIGHT);
  EXPECT_EQ(cursor(), 4) << "moves keep the cursor below the width";
  keys("X");
  EXPECT_EQ(value(), "ABC X");
}

TEST_F(FieldTest, InsertAndOvertypeModes) {
  set("ABC", 1);
  keys("X");
  EXPECT_EQ(value(), "AXBC");
  EXPECT_EQ(cursor(), 2);
  key(KEY_INS);
  EXPECT_EQ(cursor_mode, 3) << "Ins switches to overtype (block cursor)";
  set("ABC", 1);
  keys("X");
  EXPECT_EQ(value(), "AXC");
  set("ABCDE", 1);
  keys("Y");
  EXPECT_EQ(value(), "AYCDE") << "overtype works in a full field";
  key(KEY_INS);
  set("ABCDE", 1);
  keys("Z");
  EXPECT_EQ(value(), "ABCDE") << "insert into a full field takes nothing";
  EXPECT_EQ(cursor(), 1);
}

TEST_F(FieldTest, HomeEndAndArrowsKeepTheCursorInTheField) {
  set("ABC", 0);
  key(KEY_LEFT);
  EXPECT_EQ(cursor(), 0);
  key(KEY_END);
  EXPECT_EQ(cursor(), 3);
  set("ABCDE", 2);
  key(KEY_END);
  EXPECT_EQ(cursor(), 4) << "End of a full field stops on its last cell";
  key(KEY_HOME);
  EXPECT_EQ(cursor(), 0);
}

TEST_F(FieldTest, DeleteAndBackspace) {
  set("ABC", 3);
  key(KEY_DEL);
  EXPECT_EQ(value(), "ABC") << "Del at the end does nothing";
  set("ABC", 3);
  select(1, 3);
  key(KEY_DEL);
  EXPECT_EQ(value(), "A");
  EXPECT_EQ(cursor(), 1);
  set("ABC", 1);
  key(KEY_DEL);
  EXPECT_EQ(value(), "AC");
  set("ABC", 2);
  key(KEY_BACKSPACE);
  EXPECT_EQ(value(), "AC");
  EXPECT_EQ(cursor(), 1);
  set("ABC", 0);
  key(KEY_BACKSPACE);
  EXPECT_EQ(value(), "ABC");
  set("AB", 4);
  key(KEY_BACKSPACE);
  EXPECT_EQ(value(), "AB") << "behind the text Backspace only moves the cursor";
  EXPECT_EQ(cursor(), 3);
}

TEST_F(FieldTest, TypingReplacesTheSelectionAndSelectionShowsInTheSelectColour) {
  set("HELLO", 5);
  select(0, 5);
  dialog_draw_edit_area(d, field);
  EXPECT_EQ(attr(d->base_x + field->x2 + 2, d->base_y + field->y), d->select_color);
  keys("W");
  EXPECT_EQ(value(), "W");
  EXPECT_EQ(cursor(), 1);
  EXPECT_EQ(attr(d->base_x + field->x2, d->base_y + field->y), d->normal_color);
  // Backspace with the whole text selected and the cursor at its end takes
  // only the last character (the selection is dropped first).
  set("HELLO", 5);
  select(0, 5);
  key(KEY_BACKSPACE);
  EXPECT_EQ(value(), "HELL");
}

TEST_F(FieldTest, FieldOfWidthOneAlwaysHoldsItsCharacterSelected) {
  DialogBox* one = make();
  DialogItem* f = dialog_add_string(one, -2, -2, 1, "Drive: ", "A");
  dialog_add_button(one, -2, -1, "  OK  ");
  dialog_show_all(one);
  one->active_item = f->id;
  dialog_field_key(one, f, 'c');
  EXPECT_STREQ(dialog_read_string(one, f), "c");
  EXPECT_EQ(one->buf_cursor[f->buf_id], 0);
  EXPECT_EQ(one->buf_select[f->buf_id], -1);
  dialog_field_key(one, f, 'd');
  EXPECT_STREQ(dialog_read_string(one, f), "d");
  dialog_destroy(one);
}

TEST_F(FieldTest, GettingTheFocusByKeySelectsTheWholeText) {
  set("ABC", 1);
  dialog_move_focus(d, 1, 0, 0);  // to OK
  EXPECT_EQ(d->buf_select[b()], 0) << "a field that loses the focus drops its selection";
  dialog_move_focus(d, -1, 0, 0);
  EXPECT_EQ(d->buf_select[b()], -1);
  EXPECT_EQ(d->buf_selbase[b()], 0);
  EXPECT_EQ(d->buf_seltarget[b()], 3);
  EXPECT_EQ(cursor(), 3);
}

TEST_F(FieldTest, MouseDragSelectsFromThePressToTheRelease) {
  dialog_destroy(d);
  d = make();
  field = dialog_add_string(d, -2, -2, 10, "F: ", "abcdefgh");
  ok = dialog_add_button(d, -2, -1, "  OK  ");
  dialog_show_all(d);
  const int x0 = d->base_x + field->x2;
  const int y = d->base_y + field->y;
  auto cell = [&](int i) { return std::to_string(x0 + i) + " " + std::to_string(y); };
  // The first click on a field without the focus selects its whole text; a
  // press in the focused field starts a selection that the drag stretches.
  script("<Click " + cell(2) + "><Wait 200ms><Press " + cell(1) + "><Move " + cell(4) +
         "><Release " + cell(4) + ">");
  when_waiting([&] {
    EXPECT_EQ(d->active_item, field->id);
    EXPECT_EQ(d->buf_selbase[b()], 1);
    EXPECT_EQ(d->buf_seltarget[b()], 4);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(attr(x0 + 2, y), d->select_color);
    EXPECT_EQ(attr(x0 + 4, y), d->normal_color);
    user->text("X");
    user->key(host::keys::kEnter);
  });
  EXPECT_EQ(dialog_execute(d, nullptr, ok, ok), field);
  EXPECT_EQ(value(), "aXefgh");
}

// However much is typed or pasted, the field keeps its width and nothing
// lands behind its buffer.
TEST_F(FieldTest, LongPasteStaysInsideTheField) {
  dialog_destroy(d);
  d = make();
  field = dialog_add_string(d, -2, -2, 70, "F: ", nullptr);
  DialogItem* after = dialog_add_string(d, -2, -2, 10, "G: ", "guard");
  ok = dialog_add_button(d, -2, -1, "  OK  ");
  user->text(std::string(300, 'p'));
  user->key(host::keys::kEnter);
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), field);
  EXPECT_EQ(value(), std::string(70, 'p'));
  EXPECT_STREQ(dialog_read_string(d, after), "guard");
  char copy[DIALOG_BUFFER_CHARS + 1];
  EXPECT_EQ(std::string(dialog_get_string(d, field, copy)), std::string(70, 'p'));
}

}  // namespace
