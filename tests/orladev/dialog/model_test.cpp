// Building dialogs: placement codes, limits and their error codes, the string
// space, string fields' initial text, radio groups, the layout computed on
// first show, and what the destroy operations give back.
#include <cstring>
#include <string>

#include "dialog_fixture.h"

namespace {

using DialogModelTest = DialogTest;

TEST_F(DialogModelTest, CentredMessageAndButtonLayOutAsOneFrame) {
  DialogBox* d = make();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status, DIALOG_OWN_RECORD | DIALOG_OWN_SPACE);
  DialogItem* msg = dialog_add_message(d, -1, -2, "12345678901234567890");
  DialogItem* ok = dialog_add_button(d, -1, -1, "  OK  ");
  EXPECT_EQ(d->width, 21);
  dialog_show_all(d);
  EXPECT_EQ(d->button_flag, -1);
  EXPECT_EQ(d->window.lr_x - d->window.ul_x + 1, 23);
  EXPECT_EQ(d->window.lr_y - d->window.ul_y + 1, 5);
  EXPECT_EQ(d->window.ul_x, (screen_max_x + 1) / 2 - 12);
  EXPECT_EQ(d->base_x, d->window.ul_x + 1);
  EXPECT_EQ(d->base_y, d->window.ul_y + 1);
  // Frame, message, separator, button row, frame.
  EXPECT_EQ(msg->x, 1) << "(21 + 1) / 2 - (20 + 1) / 2";
  EXPECT_EQ(text(d->base_x + 1, d->base_y, 20), "12345678901234567890");
  EXPECT_EQ(ch(d->window.ul_x, d->window.lr_y - 2), 0xC3);
  EXPECT_EQ(ok->x, (21 + 1) / 2 - (8 + 1) / 2);
  EXPECT_EQ(text(d->base_x + ok->x, d->window.lr_y - 1, 8), "<  OK  >");
  EXPECT_EQ(d->status & (DIALOG_OPEN | DIALOG_LAID_OUT), DIALOG_OPEN | DIALOG_LAID_OUT);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, FiftyFirstItemFailsAndKeepsTheFifty) {
  dialog_set_workspace_size(4096);
  DialogBox* d = make();
  for (int i = 0; i < DIALOG_MAX_ITEMS; ++i) ASSERT_NE(dialog_add_message(d, -2, -2, "m"), nullptr);
  EXPECT_EQ(dialog_add_button(d, -1, -1, "x"), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_ITEMS);
  EXPECT_EQ(d->num_items, 50);
  EXPECT_EQ(d->item[49].id, 49);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, OnlyTheExactLabelCancelBecomesTheCancelItem) {
  DialogBox* d = make();
  dialog_add_button(d, -2, -1, " Cancel ");
  EXPECT_EQ(d->cancel_item, nullptr);
  DialogItem* c = dialog_add_button(d, -3, -1, "Cancel");
  EXPECT_EQ(d->cancel_item, c);
  EXPECT_EQ(c->x2, 1);
  DialogItem* blank = dialog_add_button(d, -2, -1, "   ");
  EXPECT_EQ(blank->x2, 0) << "an all-blank label has no active spot";
  dialog_destroy(d);
}

TEST_F(DialogModelTest, LeftAndRightButtonsRunAlongTheButtonRow) {
  DialogBox* d = make();
  DialogItem* l1 = dialog_add_button(d, -2, -1, "123456");
  DialogItem* l2 = dialog_add_button(d, -2, -1, "12345678");
  EXPECT_EQ(l1->x, 1);
  EXPECT_EQ(l2->x, 10);
  EXPECT_EQ(d->button_left, 21);
  dialog_destroy(d);

  d = make();
  DialogItem* r1 = dialog_add_button(d, -3, -1, "123456");
  DialogItem* r2 = dialog_add_button(d, -3, -1, "12345678");
  EXPECT_EQ(r1->x, -9);
  EXPECT_EQ(r2->x, -20);
  EXPECT_EQ(d->fill_marker, 0) << "the button row takes no body line";
  dialog_layout(d);
  EXPECT_GE(d->width, 22);
  EXPECT_EQ(r1->x, d->width - 9);
  EXPECT_EQ(r2->x, d->width - 20);
  EXPECT_EQ(r1->x2, r1->x + 1);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, StringFieldKeepsTheInitialTextCutToItsWidthAndSelected) {
  DialogBox* d = make();
  DialogItem* f = dialog_add_string(d, -2, -2, 5, "Dir: ", "C:\\GAMES");
  ASSERT_NE(f, nullptr);
  const int b = f->buf_id;
  EXPECT_STREQ(dialog_read_string(d, f), "C:\\GA");
  EXPECT_EQ(d->buf_select[b], -1);
  EXPECT_EQ(d->buf_selbase[b], 0);
  EXPECT_EQ(d->buf_seltarget[b], 5);
  EXPECT_EQ(d->buf_cursor[b], 5);
  EXPECT_EQ(f->width, 5 + 5 + 2);
  EXPECT_EQ(f->x2, 6);

  DialogItem* path = dialog_add_string(d, -2, -2, 20, "~Path: ", nullptr);
  EXPECT_EQ(path->width, 7 + 20 + 1);
  EXPECT_EQ(path->x2, 7);
  EXPECT_EQ(path->keystroke, 'P');
  EXPECT_EQ(d->buf_select[path->buf_id], 0);
  EXPECT_EQ(d->buf_cursor[path->buf_id], 0);
  EXPECT_EQ(d->width, 1 + 29) << "x + width, the width taken before the ~ is counted off";
  dialog_destroy(d);
}

// Whatever the caller asks for, a field and its initial text stay inside the
// 81-byte edit buffer; the bytes behind it in the string space are untouched.
TEST_F(DialogModelTest, OverlongFieldAndInitialTextStayInsideTheBuffer) {
  DialogBox* d = make();
  std::string initial(200, 'Q');
  DialogItem* f = dialog_add_string(d, -2, -2, 120, "P", initial.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->buf_width, DIALOG_BUFFER_CHARS);
  char* buffer = dialog_read_string(d, f);
  EXPECT_EQ(std::strlen(buffer), 80u);
  EXPECT_EQ(d->string_marker, buffer + 81);
  EXPECT_EQ(d->string_space_remaining, 1024 - 2 - 81);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, CheckBoxesSharingAClassBecomeARadioGroup) {
  DialogBox* d = make();
  DialogItem* a = dialog_add_checkbox(d, -2, -2, 1, "A", 0);
  DialogItem* b = dialog_add_checkbox(d, -2, -2, 0, "B", 0);
  DialogItem* c = dialog_add_checkbox(d, -2, -2, 0, "~C", 1);
  EXPECT_EQ(a->width, 5);
  EXPECT_EQ(c->keystroke, 'C');
  EXPECT_EQ(a->status, DIALOG_CHECKED);
  dialog_layout(d);
  EXPECT_EQ(a->status, DIALOG_CHECKED | DIALOG_RADIO);
  EXPECT_EQ(b->status, DIALOG_RADIO);
  EXPECT_EQ(c->status, 0);
  dialog_grey_checkbox(c);
  EXPECT_EQ(c->status, DIALOG_GREYED);
  EXPECT_EQ(dialog_read_checkbox(d, a), 1);
  EXPECT_EQ(dialog_read_checkbox(d, b), 0);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, StringSpaceRunsOutAtTheThirteenthField) {
  DialogBox* d = make();
  for (int i = 0; i < 12; ++i) ASSERT_NE(dialog_add_string(d, -2, -2, 10, "p", nullptr), nullptr);
  EXPECT_EQ(d->string_space_remaining, 1024 - 996);
  EXPECT_EQ(dialog_add_string(d, -2, -2, 10, "p", nullptr), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_SPACE);
  EXPECT_EQ(d->num_items, 12);
  EXPECT_EQ(d->string_space_remaining, 1024 - 998) << "the prompt's two bytes are not given back";
  // The dialog stays usable for what still fits.
  EXPECT_NE(dialog_add_message(d, -2, -2, "ok"), nullptr);
  EXPECT_EQ(dialog_add_message(d, -2, -2, "much too long for the rest of the space"), nullptr);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, SeventeenthBufferAndFifthListFail) {
  dialog_set_workspace_size(8192);
  DialogBox* d = make();
  for (int i = 0; i < 16; ++i) ASSERT_NE(dialog_add_string(d, -2, -2, 4, "p", nullptr), nullptr);
  EXPECT_EQ(dialog_add_string(d, -2, -2, 4, "p", nullptr), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_BUFFERS);
  EXPECT_EQ(d->num_items, 16);
  dialog_destroy(d);

  static char entries[3][8] = {"ONE", "TWO", "THREE"};
  d = make();
  DialogItem* field =
      dialog_add_listbased(d, -2, -2, 8, "f", nullptr, "l", entries[0], 3, 8, 7, 2, 1);
  ASSERT_NE(field, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(dialog_append_list(d, field, "l", entries[0], 3, 8, 7, 2, 1), nullptr);
  }
  const int items = d->num_items;
  const int lines = d->fill_marker;
  EXPECT_EQ(dialog_append_list(d, field, "l", entries[0], 3, 8, 7, 2, 1), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_LISTS);
  EXPECT_EQ(d->num_items, items);
  EXPECT_EQ(d->fill_marker, lines);
  EXPECT_EQ(dialog_add_listbased(d, -2, -2, 8, "g", nullptr, "l", entries[0], 3, 8, 7, 2, 1),
            nullptr);
  EXPECT_EQ(d->num_items, items) << "both items of the failed list are removed";
  EXPECT_EQ(dialog_append_list(d, nullptr, "l", entries[0], 3, 8, 7, 2, 1), nullptr);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, ListBasedFieldLinksItsListAndPlacesItsFrame) {
  static char entries[4][10] = {"ALPHA", "BETA", "GAMMA", "DELTA"};
  DialogBox* d = make();
  DialogItem* field = dialog_add_listbased(d, -2, -2, 12, "~File: ", nullptr,
                                           "~Entries:", entries[0], 4, 10, 9, 3, 2);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->type, DIALOG_LISTBASED);
  DialogItem* list_item = &d->item[field->status];
  EXPECT_EQ(list_item->type, DIALOG_LIST);
  EXPECT_EQ(list_item->status, field->id);
  EXPECT_EQ(list_item->keystroke, 'E');
  const DialogItem* label = &d->item[list_item->id + 1];
  EXPECT_EQ(label->type, DIALOG_MESSAGE);
  EXPECT_EQ(label->keystroke, 0);
  EXPECT_EQ(label->y, 2) << "field, blank line, label";
  EXPECT_EQ(d->fill_marker, 3 + 3 + 2);
  EXPECT_GE(d->width, 2 * 10 + 6);
  DialogList* l = &d->lists[list_item->buf_id];
  EXPECT_EQ(l->picked_entry, -1);
  EXPECT_EQ(l->thumb, -1);
  dialog_add_button(d, -1, -1, "  OK  ");
  dialog_layout(d);
  EXPECT_EQ(l->window.ul_x, d->window.ul_x + 2);
  EXPECT_EQ(l->window.ul_y, d->base_y + 3);
  EXPECT_EQ(l->window.lr_x, l->window.ul_x + 2 * 10 + 2);
  EXPECT_EQ(l->window.lr_y, l->window.ul_y + 4);
  EXPECT_EQ(list_item->x2, l->base_x);
  EXPECT_EQ(l->base_y, l->window.ul_y + 1);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, DefaultColoursAndTheMonochromeHotKeyColour) {
  dialog_set_colors(0x47, 0x74, 0x4F, 0x48);
  DialogBox* d = make();
  EXPECT_EQ(d->normal_color, 0x47);
  EXPECT_EQ(d->select_color, 0x74);
  EXPECT_EQ(d->hilite_color, 0x4F);
  EXPECT_EQ(dialog_dim_color, 0x48);
  dialog_destroy(d);
  screen_video_mode = 7;
  d = make();
  EXPECT_EQ(d->hilite_color, 0x74) << "mode 7 shows hot keys in the select colour";
  dialog_destroy(d);
  screen_video_mode = 3;
  d = dialog_create(-1, -1, -1, 0x17, 0x71, 0x1E, nullptr);
  EXPECT_EQ(d->hilite_color, 0x1E);
  dialog_destroy(d);
}

TEST_F(DialogModelTest, CreateFailsWhenTheWorkspaceCannotBeHad) {
  const std::int32_t before = mem_get_avail();
  dialog_set_workspace_size(0x7FFFFFF);
  EXPECT_EQ(make(), nullptr);
  EXPECT_EQ(dialog_error, DIALOG_ERR_MEMORY);
  EXPECT_EQ(mem_get_avail(), before) << "the record is given back";
}

TEST_F(DialogModelTest, DestroyOnCallerStorageOnlyRestoresTheScreen) {
  fill_pattern();
  const auto before = segment();
  const std::int32_t avail = mem_get_avail();
  static char space[600];
  DialogBox record{};
  dialog_set_string_space(&record, space, sizeof space);
  DialogBox* d = dialog_create(10, 5, 20, 0x1F, 0x70, 0x1E, &record);
  ASSERT_EQ(d, &record);
  EXPECT_EQ(d->status, 0);
  dialog_add_message(d, -2, -2, "hello");
  dialog_add_button(d, -1, -1, " OK ");
  dialog_show_all(d);
  EXPECT_EQ(d->window.ul_x, 10);
  EXPECT_EQ(attr(10, 5), 0x1F);
  dialog_destroy(d);
  EXPECT_TRUE(changed(before, segment()).empty());
  EXPECT_EQ(record.string_space, space);
  EXPECT_EQ(mem_get_avail(), avail);
}

TEST_F(DialogModelTest, DestroyPersistLeavesTheImageAndFreesEverything) {
  fill_pattern();
  const std::int32_t avail = mem_get_avail();
  DialogBox* d = make();
  dialog_add_message(d, -1, -2, "stays");
  dialog_add_button(d, -1, -1, " OK ");
  dialog_show_all(d);
  const int x = d->base_x;
  const int y = d->base_y;
  const int item_x = d->item[0].x;
  dialog_destroy_persist(d);
  EXPECT_EQ(text(x + item_x, y, 5), "stays");
  EXPECT_EQ(mem_get_avail(), avail);
}

}  // namespace
