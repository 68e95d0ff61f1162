// Alerts and say boxes: the button sets, their placement and results, the
// alert's size, the say box in its three modes, and the one-line helpers.
#include <string>

#include "dialog_fixture.h"

namespace {

class AlertTest : public DialogTest {
 protected:
  // Row of the screen holding `needle`, or -1.
  static int row_of(const std::string& needle) {
    for (int y = 0; y < 25; ++y) {
      if (text(0, y, 80).find(needle) != std::string::npos) return y;
    }
    return -1;
  }
  static int column_of(const std::string& needle) {
    const int y = row_of(needle);
    return y < 0 ? -1 : static_cast<int>(text(0, y, 80).find(needle));
  }
};

TEST_F(AlertTest, OkAlertIsTenWideAndSevenHigh) {
  for (const char* key : {"<Enter>", "<Esc>"}) {
    SCOPED_TRACE(key);
    fill_pattern();
    const auto before = segment();
    when_waiting([&] {
      const int title = row_of("ERROR!");
      ASSERT_GE(title, 0);
      const int top = title - 2;
      const int left = column_of("ERROR!") - 3;  // (10 - 6) / 2 = 2 blanks and the frame
      EXPECT_EQ(ch(left, top), 0xDA);
      EXPECT_EQ(ch(left + 11, top), 0xBF) << "interior width 10";
      EXPECT_EQ(ch(left, top + 6), 0xC0) << "seven rows";
      EXPECT_EQ(ch(left, top + 4), 0xC3);
      EXPECT_EQ(text(left + 2, top + 5, 8), "<  OK  >");
      EXPECT_EQ(attr(left + 2, top + 5), 0x7F) << "the active button's bright brackets";
      script(key);
    });
    EXPECT_EQ(dialog_alert_ok("ERROR!", nullptr, nullptr, nullptr), ALERT_OK);
    EXPECT_TRUE(changed(before, segment()).empty()) << "the screen comes back";
  }
}

TEST_F(AlertTest, YesNoAlertPlacesYesLeftAndNoRight) {
  const std::string line(30, '=');
  struct Case {
    const char* keys;
    int result;
  } cases[] = {{"n", ALERT_NO},  {"<Esc>", ALERT_YES},       {"<Enter>", ALERT_YES},
               {"y", ALERT_YES}, {"<Tab><Enter>", ALERT_NO}, {"<Right> ", ALERT_NO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    when_waiting([&] {
      const int y = row_of("<  No  >");
      ASSERT_GE(y, 0);
      const int left = column_of(line) - 2;  // interior column 0 is one right of the frame
      const int right = left + 33;
      EXPECT_EQ(ch(right, y), 0xB3) << "interior width 32";
      EXPECT_EQ(column_of("< Yes >"), left + 2);
      EXPECT_EQ(column_of("<  No  >"), right - 1 - 9);
      script(c.keys);
    });
    EXPECT_EQ(dialog_alert_center(ALERT_YES | ALERT_NO, "Question", line.c_str(), nullptr, nullptr),
              c.result);
  }
}

TEST_F(AlertTest, CancelYesNoAlertKeepsYesAndNoLeftAndCancelRight) {
  when_waiting([&] {
    const int y = row_of("Cancel");
    ASSERT_GE(y, 0);
    const int yes = column_of("< Yes >");
    EXPECT_EQ(column_of("<  No  >"), yes + 9) << "the hidden ~ counts in the width";
    EXPECT_GT(column_of("<Cancel>"), column_of("<  No  >"));
    script("<Esc>");
  });
  EXPECT_EQ(dialog_alert_center(0x0D, "Title", "line", nullptr, nullptr), ALERT_CANCEL);
  script("b");
  EXPECT_EQ(dialog_alert_center(ALERT_OK | ALERT_BEGONE, "Title", nullptr, nullptr, nullptr),
            ALERT_BEGONE);
}

TEST_F(AlertTest, AlertThatCannotBeCreatedReturnsTheError) {
  dialog_set_workspace_size(0x7FFFFFF);
  EXPECT_EQ(dialog_alert_ok("ERROR!", nullptr, nullptr, nullptr), DIALOG_ERR_MEMORY);
}

TEST_F(AlertTest, SayBoxModes) {
  fill_pattern();
  const auto before = segment();

  // Mode 3 leaves the box open; the caller's copy restores the screen exactly.
  ASSERT_NE(dialog_newsay(-1, -1), nullptr);
  dialog_say(-1, "Reading index file...");
  WindowBox box{};
  EXPECT_EQ(dialog_sayit(3, &box), &box);
  ASSERT_NE(box.storage, nullptr);
  EXPECT_GE(row_of("Reading index file..."), 0);
  EXPECT_EQ(box.lr_y - box.ul_y + 1, 3) << "no button row";
  window_destroy(&box);
  EXPECT_TRUE(changed(before, segment()).empty());
  EXPECT_EQ(box.storage, nullptr);

  // Mode 2 leaves the image and frees the save-under.
  const std::int32_t avail = mem_get_avail();
  dialog_newsay(5, 3);
  dialog_say(-2, "left here");
  dialog_sayit(2, &box);
  EXPECT_EQ(box.storage, nullptr);
  EXPECT_EQ(box.ul_x, 5);
  EXPECT_EQ(text(7, 4, 9), "left here");
  EXPECT_EQ(mem_get_avail(), avail);
  fill_pattern();

  // Mode 1 waits for OK and puts the screen back.
  dialog_newsay(-1, -1);
  dialog_say(-1, "one");
  dialog_say(-1, "two");
  dialog_say(-2, "three");
  when_waiting([&] {
    EXPECT_GE(row_of("<  OK  >"), 0);
    EXPECT_EQ(row_of("two"), row_of("one") + 1);
    script("<Enter>");
  });
  dialog_sayit(1, &box);
  EXPECT_EQ(box.storage, nullptr);
  EXPECT_EQ(row_of("two"), -1);

  // Any other mode shows nothing.
  const auto quiet = segment();
  dialog_newsay(-1, -1);
  dialog_say(-1, "hidden");
  dialog_sayit(7, &box);
  EXPECT_TRUE(changed(quiet, segment()).empty());
}

TEST_F(AlertTest, SayLinesBeyondTheSpaceAreLeftOut) {
  dialog_newsay(-1, -1);
  const std::string line(99, 'x');
  int added = 0;
  for (int i = 0; i < 12; ++i) added += dialog_say(-1, line.c_str()) != nullptr;
  EXPECT_EQ(added, 10);
  EXPECT_EQ(dialog_error, DIALOG_ERR_SPACE);
}

TEST_F(AlertTest, OneLineHelpersPlaceTheirItems) {
  DialogBox* d = make();
  DialogItem* left = dialog_left_message(d, "left");
  DialogItem* centre = dialog_center_message(d, "centre");
  DialogItem* field = dialog_left_string(d, "Path: ", 30, "C:\\GAMES\\RACE");
  DialogItem* ok = dialog_ok_button(d);
  DialogItem* other = dialog_left_button(d, "Other");
  DialogItem* cancel = dialog_cancel_button(d);
  EXPECT_EQ(left->x, 1);
  EXPECT_EQ(left->y, 0);
  EXPECT_EQ(centre->x, 0);
  EXPECT_EQ(centre->y, 1);
  EXPECT_EQ(field->x, 1);
  EXPECT_EQ(field->buf_width, 30);
  EXPECT_EQ(ok->x, 1);
  EXPECT_EQ(ok->y, DIALOG_BUTTON_ROW);
  EXPECT_EQ(other->x, 10);
  EXPECT_EQ(cancel->x, -9);
  EXPECT_EQ(d->cancel_item, cancel);
  char copy[DIALOG_BUFFER_CHARS + 1];
  EXPECT_STREQ(dialog_get_string(d, field, copy), "C:\\GAMES\\RACE");
  dialog_destroy(d);
}

}  // namespace
