#include <string>

#include "tests/installer/installer_fixture.h"

namespace {

class ViewerTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    initialize();
  }
  // Keys the viewer took when it was given `offered` Space keys.
  int keys_taken(const std::string& content, int offered = 5) {
    write_file(floppy() / "VIEW.TXT", content);
    push_keys(offered);
    show_file("A:\\VIEW.TXT");
    return offered - host::keyboard::queued_keys();
  }
};

TEST_F(ViewerTest, PagesThirteenLinesAtATime) {
  struct Case {
    const char* what;
    std::string content;
    int pages;
  };
  const Case cases[] = {
      {"empty file", "", 1},
      {"one line", numbered_lines(1), 1},
      {"twelve lines", numbered_lines(12), 1},
      {"thirteen lines end with an empty page", numbered_lines(13), 2},
      {"thirteen lines, the last unended", numbered_lines(13, false), 1},
      {"fourteen lines", numbered_lines(14), 2},
      {"twenty-six lines", numbered_lines(26), 3},
      {"text after Ctrl-Z is not read", numbered_lines(5) + "\x1A" + numbered_lines(20), 1},
  };
  for (const Case& c : cases) {
    host::keyboard::flush();
    EXPECT_EQ(keys_taken(c.content), c.pages) << c.what;
  }
}

TEST_F(ViewerTest, EscapeClosesFromAnyPage) {
  host::keyboard::push_key(0x3920);
  host::keyboard::push_key(0x011B);
  push_keys(3);
  write_file(floppy() / "VIEW.TXT", numbered_lines(60));
  show_file("A:\\VIEW.TXT");
  EXPECT_EQ(host::keyboard::queued_keys(), 3);
}

TEST_F(ViewerTest, AMissingFileShowsNothing) {
  const std::string before = page();
  push_keys(1);
  show_file("A:\\NONE.TXT");
  EXPECT_EQ(host::keyboard::queued_keys(), 1);
  EXPECT_EQ(page(), before);
}

TEST_F(ViewerTest, ShowsLinesCutInTheWindowAndGivesTheScreenBack) {
  const std::string before = page();
  const std::string long_line =
      std::string(69, 'a') + std::string(185, 'b') + "CONTINUED" + std::string(80, 'c');
  write_file(floppy() / "notes.txt", "first   \r\n" + long_line + "\r\nlast\r\n");
  std::string rows[15];
  on_first_wait([&] {
    for (int y = 4; y <= 18; ++y) rows[y - 4] = row(y);
    host::keyboard::push_key(0x011B);
  });
  show_file("A:\\notes.txt");
  EXPECT_NE(rows[0].find(" NOTES.TXT "), std::string::npos) << "title: " << rows[0];
  EXPECT_EQ(rows[1].substr(5, 12),
            "\xB3"
            "first      ");
  EXPECT_EQ(rows[2].substr(6, 69), std::string(69, 'a')) << "cut at 69 columns";
  EXPECT_EQ(rows[2][75], '\xB3');
  EXPECT_EQ(rows[3].substr(6, 9), "CONTINUED") << "past 254 characters the line goes on";
  EXPECT_EQ(rows[4].substr(6, 4), "last");
  EXPECT_NE(rows[14].find("Press SPACE to continue, or ESC to exit."), std::string::npos);
  EXPECT_EQ(page(), before) << "the window took its save-under back";
}

TEST_F(ViewerTest, AMouseClickShowsTheNextPage) {
  write_file(floppy() / "VIEW.TXT", numbered_lines(20));
  bool stuck = false;
  on_first_wait([&] {
    stuck = true;
    host::keyboard::push_key(0x011B);
  });
  headless_->click(10, 10);
  headless_->click(10, 10);
  show_file("A:\\VIEW.TXT");
  EXPECT_FALSE(stuck) << "the clicks did not page through the file";
  EXPECT_EQ(headless_->steps_left(), 0u);
}

}  // namespace
