// List boxes: motion codes, list keys feeding their field, quick search and
// completion, the drawing of the pick and the thumb, and the mouse on entries
// and on the scroll bar.
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_fixture.h"

namespace {

constexpr int kEntryBytes = 12;

class ListTest : public DialogTest {
 protected:
  // A one-column list of `count` entries "ENTRY nn" (with trailing blanks).
  void build(int count, int rows, int columns, int width = 12) {
    for (int i = 0; i < count; ++i) std::snprintf(names[i], kEntryBytes, "ENTRY %02d   ", i);
    d = make();
    field = dialog_add_listbased(d, -2, -2, width, "~Pick: ", nullptr, "~Entries:", names[0], count,
                                 kEntryBytes, 9, rows, columns);
    ASSERT_NE(field, nullptr);
    list_item = &d->item[field->status];
    list = dialog_list_of(d, list_item);
    ok = dialog_add_button(d, -2, -1, "  OK  ");
    cancel = dialog_cancel_button(d);
    d->default_item = ok;
    dialog_show_all(d);
  }
  void TearDown() override {
    if (d != nullptr) dialog_destroy(d);
    DialogTest::TearDown();
  }
  std::string field_text() const { return dialog_read_string(d, field); }
  std::string cell(int x, int y) const { return std::to_string(x) + " " + std::to_string(y); }
  // Screen cell of an entry slot's first text cell.
  std::string slot(int c, int r) const {
    return cell(list->base_x + c * (list->entry_width + 1) + 1, list->base_y + r);
  }

  char names[40][kEntryBytes] = {};
  DialogBox* d = nullptr;
  DialogItem* field = nullptr;
  DialogItem* list_item = nullptr;
  DialogList* list = nullptr;
  DialogItem* ok = nullptr;
  DialogItem* cancel = nullptr;
};

struct MotionCase {
  const char* name;
  int elements, rows, columns, base, pick, code;
  int want_base, want_pick;
};

TEST_F(ListTest, MotionCodes) {
  const MotionCase cases[] = {
      {"first motion only picks the top-left entry", 30, 5, 3, 5, -1, LIST_NEXT_COLUMN, 5, 5},
      {"up inside the view", 30, 10, 1, 0, 5, LIST_PREV, 0, 4},
      {"up at the top scrolls", 30, 10, 1, 4, 4, LIST_PREV, 3, 3},
      {"up at the very top stays", 30, 10, 1, 0, 0, LIST_PREV, 0, 0},
      {"down inside the view", 30, 10, 1, 0, 5, LIST_NEXT, 0, 6},
      {"down on the last row scrolls", 30, 10, 1, 0, 9, LIST_NEXT, 1, 10},
      {"down at the last entry moves the view only", 5, 10, 1, 0, 4, LIST_NEXT, 1, 4},
      {"down on the last row at the end", 30, 10, 1, 20, 29, LIST_NEXT, 21, 29},
      {"left in a later column", 30, 5, 3, 0, 7, LIST_PREV_COLUMN, 0, 2},
      {"left in the first column scrolls", 30, 5, 3, 5, 6, LIST_PREV_COLUMN, 0, 1},
      {"right clamps to the end", 12, 5, 3, 0, 8, LIST_NEXT_COLUMN, 0, 11},
      {"right in the last column scrolls", 30, 5, 3, 0, 12, LIST_NEXT_COLUMN, 5, 17},
      {"right at the end keeps the view", 22, 5, 3, 15, 20, LIST_NEXT_COLUMN, 15, 21},
      {"page up to the top", 30, 10, 1, 5, 8, LIST_PAGE_UP, 0, 0},
      {"page up", 30, 10, 1, 20, 22, LIST_PAGE_UP, 10, 19},
      {"page down", 30, 10, 1, 0, 5, LIST_PAGE_DOWN, 10, 10},
      {"page down past the end", 30, 10, 1, 20, 20, LIST_PAGE_DOWN, 29, 29},
      {"page left", 40, 5, 3, 20, 22, LIST_PAGE_LEFT, 10, 12},
      {"page left stops at 0", 40, 5, 3, 5, 6, LIST_PAGE_LEFT, 0, 0},
      {"page right", 40, 5, 3, 0, 2, LIST_PAGE_RIGHT, 10, 12},
      {"page right near the end", 40, 5, 3, 30, 31, LIST_PAGE_RIGHT, 30, 39},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogList l{};
    l.elements = static_cast<std::int16_t>(c.elements);
    l.rows = static_cast<std::int16_t>(c.rows);
    l.columns = static_cast<std::int16_t>(c.columns);
    l.base_entry = static_cast<std::int16_t>(c.base);
    l.picked_entry = static_cast<std::int16_t>(c.pick);
    dialog_list_motion(&l, c.code);
    EXPECT_EQ(l.base_entry, c.want_base);
    EXPECT_EQ(l.picked_entry, c.want_pick);
  }
}

TEST_F(ListTest, PageDownWalksToTheLastEntryAndNeverPast) {
  DialogList l{};
  l.elements = 30;
  l.rows = 10;
  l.columns = 1;
  l.picked_entry = 5;
  const int want[][2] = {{10, 10}, {20, 20}, {29, 29}, {29, 29}};
  for (const auto& w : want) {
    dialog_list_motion(&l, LIST_PAGE_DOWN);
    EXPECT_EQ(l.base_entry, w[0]);
    EXPECT_EQ(l.picked_entry, w[1]);
  }
}

TEST_F(ListTest, ListKeysMoveThePickAndFeedTheField) {
  build(30, 10, 1);
  d->active_item = list_item->id;
  dialog_move_focus(d, 0, 0, 0);
  dialog_handle_key(d, KEY_DOWN);
  EXPECT_EQ(list->picked_entry, 0);
  EXPECT_EQ(field_text(), "ENTRY 00") << "trailing blanks are removed";
  dialog_handle_key(d, KEY_DOWN);
  dialog_handle_key(d, KEY_PGDN);
  EXPECT_EQ(list->picked_entry, 10);
  EXPECT_EQ(list->base_entry, 10);
  EXPECT_EQ(field_text(), "ENTRY 10");
  EXPECT_EQ(text(d->base_x + field->x2, d->base_y + field->y, 12), "ENTRY 10    ");
  // The pick shows as a bar of entry width + 2 cells in the select colour.
  const int y = list->base_y;
  EXPECT_EQ(text(list->base_x + 1, y, 8), "ENTRY 10");
  for (int x = list->base_x; x <= list->base_x + list->entry_width + 1; ++x) {
    EXPECT_EQ(attr(x, y), d->select_color) << x;
  }
  // Moving on leaves nothing of the old bar behind.
  dialog_handle_key(d, KEY_DOWN);
  for (int x = list->base_x; x <= list->base_x + list->entry_width + 1; ++x) {
    EXPECT_EQ(attr(x, y), d->normal_color) << x;
    EXPECT_EQ(attr(x, y + 1), d->select_color) << x;
  }
  // The thumb follows the pick on the right frame column.
  const int span = list->window.lr_y - list->window.ul_y - 3;
  EXPECT_EQ(list->thumb, 11 * span / 30);
  EXPECT_EQ(ch(list->window.lr_x, list->window.ul_y + 2 + list->thumb), 0x08);
  EXPECT_EQ(ch(list->window.lr_x, list->window.ul_y + 2), 0xB2);
  EXPECT_EQ(ch(list->window.lr_x, list->window.ul_y + 1), 0x18);
}

TEST_F(ListTest, MultiColumnListRunsDownColumnsWithAHorizontalBar) {
  build(12, 4, 3);
  EXPECT_EQ(ch(list->window.ul_x + 1, list->window.lr_y), 0x1B);
  EXPECT_EQ(ch(list->window.lr_x - 1, list->window.lr_y), 0x1A);
  EXPECT_EQ(text(list->base_x + 1 + 10, list->base_y + 1, 8), "ENTRY 05");
  d->active_item = list_item->id;
  dialog_handle_key(d, KEY_RIGHT);
  dialog_handle_key(d, KEY_RIGHT);
  EXPECT_EQ(list->picked_entry, 4);
  EXPECT_EQ(field_text(), "ENTRY 04");
}

TEST_F(ListTest, QuickSearchCompletesFromTheFirstMatchingEntry) {
  static char dirs[3][10] = {"GAMES", "GRAPHICS", "DOS"};
  d = make();
  field = dialog_add_listbased(d, -2, -2, 12, "~Dir: ", nullptr, "~List:", dirs[0], 3, 10, 9, 3, 1);
  list_item = &d->item[field->status];
  list = dialog_list_of(d, list_item);
  ok = dialog_add_button(d, -2, -1, "  OK  ");
  dialog_show_all(d);
  d->active_item = field->id;
  const int b = field->buf_id;

  dialog_handle_key(d, 'g');
  EXPECT_EQ(field_text(), "games");
  EXPECT_EQ(d->buf_selbase[b], 1);
  EXPECT_EQ(d->buf_seltarget[b], 5);
  EXPECT_EQ(d->buf_cursor[b], 1);
  EXPECT_EQ(list->picked_entry, 0);
  dialog_handle_key(d, 'r');
  EXPECT_EQ(field_text(), "graphics");
  EXPECT_EQ(d->buf_selbase[b], 2);
  EXPECT_EQ(d->buf_seltarget[b], 8);
  EXPECT_EQ(list->picked_entry, 1);
  dialog_handle_key(d, KEY_BACKSPACE);
  EXPECT_EQ(field_text(), "games")
      << "the completion and the last letter go, then it completes again";
  EXPECT_EQ(d->buf_cursor[b], 1);
  EXPECT_EQ(list->picked_entry, 0);

  // The second letter decides the case of the completion; no match changes nothing.
  std::strcpy(dialog_read_string(d, field), "");
  d->buf_select[b] = 0;
  d->buf_cursor[b] = 0;
  dialog_handle_key(d, 'd');
  dialog_handle_key(d, 'O');
  EXPECT_EQ(field_text(), "dOS");
  dialog_handle_key(d, 'x');
  EXPECT_EQ(field_text(), "dOx");
  EXPECT_EQ(list->picked_entry, 2);
}

TEST_F(ListTest, CtrlQTurnsQuickSearchOff) {
  build(30, 10, 1);
  d->active_item = field->id;
  dialog_handle_key(d, 0x11);
  EXPECT_EQ(dialog_quicksearch_flag, 0);
  dialog_handle_key(d, 'e');
  EXPECT_EQ(field_text(), "e");
  EXPECT_EQ(list->picked_entry, -1);
  dialog_handle_key(d, 0x11);
  EXPECT_EQ(dialog_quicksearch_flag, 1);
}

TEST_F(ListTest, DoubleClickOnThePickedEntryChoosesTheDefault) {
  build(30, 10, 1);
  script("<Click " + slot(0, 2) + "><Click " + slot(0, 2) + ">");
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), ok);
  EXPECT_EQ(list->picked_entry, 2);
  EXPECT_EQ(field_text(), "ENTRY 02");
}

TEST_F(ListTest, TwoQuickClicksFromATerminalAreADoubleClick) {
  build(30, 10, 1);
  // Each click's press and release come together, the second at the next wait.
  const int x = list->base_x + 1;
  const int y = list->base_y + 2;
  user->quick_click(x, y);
  user->quick_click(x, y);
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), ok);
  EXPECT_EQ(list->picked_entry, 2);
}

TEST_F(ListTest, TwoClicksFarApartAreNotADoubleClick) {
  build(30, 10, 1);
  script("<Click " + slot(0, 2) + "><Wait 400ms><Click " + slot(0, 2) + "><Wait 400ms><Esc>");
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), cancel);
  EXPECT_EQ(list->picked_entry, 2);
}

TEST_F(ListTest, DraggingTheThumbToTheEndShowsTheLastEntryOnTheBottomRow) {
  build(30, 10, 1);
  const WindowBox& w = list->window;
  script("<Press " + cell(w.lr_x, w.ul_y + 2) + "><Wait 500ms><Move " + cell(w.lr_x, w.lr_y - 2) +
         "><Wait 100ms><Release " + cell(w.lr_x, w.lr_y - 2) + "><Esc>");
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), cancel);
  EXPECT_EQ(list->picked_entry, 29);
  EXPECT_EQ(list->base_entry, 20);
  EXPECT_EQ(text(list->base_x + 1, list->base_y + 9, 8), "ENTRY 29");
  EXPECT_EQ(field_text(), "ENTRY 29");
}

TEST_F(ListTest, ArrowAndTrackClicksOnTheScrollBar) {
  build(30, 10, 1);
  const WindowBox& w = list->window;
  script("<Click " + cell(w.lr_x, w.lr_y - 1) + ">");
  when_waiting([&] {
    EXPECT_EQ(list->picked_entry, 1) << "the first step picks, the arrow moves on by one";
    EXPECT_EQ(field_text(), "ENTRY 01");
    EXPECT_EQ(d->active_item, list_item->id);
    script("<Click " + cell(w.lr_x, w.lr_y - 3) + ">");
    when_waiting([&] {
      EXPECT_EQ(list->base_entry, 10);
      EXPECT_EQ(list->picked_entry, 10);
      user->key(host::keys::kEsc);
    });
  });
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), cancel);
}

TEST_F(ListTest, HoldingTheButtonBelowTheListScrollsItStepByStep) {
  build(30, 10, 1);
  const int below = list->window.lr_y + 1;
  script("<Press " + slot(0, 9) + "><Move " + cell(list->base_x + 3, below) +
         "><Wait 1s><Release " + cell(list->base_x + 3, below) + "><Esc>");
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), cancel);
  // About one step every 2 ticks over a second.
  EXPECT_GE(list->picked_entry, 9 + 6);
  EXPECT_LE(list->picked_entry, 9 + 11);
  EXPECT_EQ(list->base_entry, list->picked_entry - 9);
  EXPECT_EQ(field_text(), std::string("ENTRY ") + std::to_string(list->picked_entry));
}

int callback_calls = 0;
int stop_at_entry_three(DialogBox*, DialogList* l) {
  ++callback_calls;
  return l->picked_entry == 3;
}

TEST_F(ListTest, ListCallbackSeesUserMovesAndCanEndTheDialog) {
  build(30, 10, 1);
  dialog_set_list_callback(d, stop_at_entry_three);
  callback_calls = 0;
  script("<Down><Down><Down><Down>");
  EXPECT_EQ(dialog_execute(d, nullptr, list_item, ok), list_item);
  EXPECT_EQ(dialog_error, DIALOG_ERR_CALLBACK);
  EXPECT_EQ(list->picked_entry, 3);
  EXPECT_EQ(callback_calls, 4);
}

}  // namespace
