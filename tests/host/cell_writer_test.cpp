#include "host/frontend/cell_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace host {
namespace {

using text_screen::CursorKind;

// Records what the writer asks of the terminal.
class FakeSurface final : public TerminalSurface {
 public:
  struct Write {
    int row;
    int column;
    std::string text;
    CellLook look;
  };
  void size(int& r, int& c) override {
    r = rows;
    c = columns;
  }
  void clear() override { ++clears; }
  void write(int row, int column, std::string_view text, const CellLook& look) override {
    writes.push_back({row, column, std::string(text), look});
  }
  void notice(int row, std::string_view text) override {
    notices.push_back(std::to_string(row) + ":" + std::string(text));
  }
  void cursor(CursorKind k, int row, int column) override {
    cursor_kind = k;
    cursor_row = row;
    cursor_column = column;
  }
  void flush() override { ++flushes; }

  int cells_written() const {
    int n = 0;
    for (const Write& w : writes) n += static_cast<int>(w.text.size());
    return n;
  }
  void forget() {
    writes.clear();
    notices.clear();
    clears = 0;
  }

  int rows = 25;
  int columns = 80;
  int clears = 0;
  int flushes = 0;
  std::vector<Write> writes;
  std::vector<std::string> notices;
  CursorKind cursor_kind = CursorKind::kHidden;
  int cursor_row = -1;
  int cursor_column = -1;
};

class CellWriterTest : public ::testing::Test {
 protected:
  CellWriterTest() : writer(surface) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x17;
    }
  }
  void put(int x, int y, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
      cells[static_cast<std::size_t>((y * 80 + x) * 2)] = static_cast<std::uint8_t>(c);
      cells[static_cast<std::size_t>((y * 80 + x) * 2 + 1)] = attr;
      ++x;
    }
  }
  CellWriter::Frame frame(int page_rows = 25) {
    CellWriter::Frame f;
    f.page = {cells.data(), page_rows};
    f.cursor = {CursorKind::kUnderline, 5, 3};
    return f;
  }

  FakeSurface surface;
  CellWriter writer;
  std::array<std::uint8_t, 80 * 50 * 2> cells{};
};

TEST_F(CellWriterTest, FirstUpdateDrawsEverythingThenOnlyChanges) {
  put(0, 0, "Title", 0x4F);
  writer.update(frame());
  EXPECT_EQ(surface.clears, 1);
  EXPECT_EQ(surface.cells_written(), 80 * 25);
  surface.forget();

  writer.update(frame());  // nothing changed: nothing written
  EXPECT_EQ(surface.clears, 0);
  EXPECT_TRUE(surface.writes.empty());

  put(10, 7, "changed", 0x17);
  put(30, 7, "also", 0x1E);
  writer.update(frame());
  ASSERT_EQ(surface.writes.size(), 2u);
  EXPECT_EQ(surface.writes[0].row, 7);
  EXPECT_EQ(surface.writes[0].column, 10);
  EXPECT_EQ(surface.writes[0].text, "changed");
  EXPECT_EQ(surface.writes[1].column, 30);
  EXPECT_EQ(surface.writes[1].look, (CellLook{14, 1, false}));
  EXPECT_EQ(writer.last_cells_written(), 11);
  EXPECT_EQ(writer.last_writes(), 2);
}

TEST_F(CellWriterTest, ARunSplitsWhereTheAttributeChanges) {
  writer.update(frame());
  surface.forget();
  put(0, 2, "ab", 0x70);
  put(2, 2, "cd", 0x74);
  writer.update(frame());
  ASSERT_EQ(surface.writes.size(), 2u);
  EXPECT_EQ(surface.writes[0].text, "ab");
  EXPECT_EQ(surface.writes[1].text, "cd");
  EXPECT_EQ(surface.writes[1].look, (CellLook{4, 7, false}));
}

TEST_F(CellWriterTest, CentresInALargeTerminalAndRedrawsOnResize) {
  surface.rows = 30;
  surface.columns = 100;
  writer.update(frame());
  EXPECT_EQ(surface.writes.front().row, 2);
  EXPECT_EQ(surface.writes.front().column, 10);
  EXPECT_EQ(writer.top(), 2);  // where mouse reports are measured from
  EXPECT_EQ(writer.left(), 10);
  EXPECT_EQ(surface.cursor_kind, CursorKind::kUnderline);
  EXPECT_EQ(surface.cursor_row, 2 + 3);
  EXPECT_EQ(surface.cursor_column, 10 + 5);
  surface.forget();

  surface.rows = 40;  // resized: everything again, in the new place
  writer.update(frame());
  EXPECT_EQ(surface.clears, 1);
  EXPECT_EQ(surface.cells_written(), 80 * 25);
  EXPECT_EQ(surface.writes.front().row, 7);
  surface.forget();

  writer.invalidate();  // as after a resume
  writer.update(frame());
  EXPECT_EQ(surface.cells_written(), 80 * 25);
}

TEST(TooSmallNotice, TheLongestFormThatFitsAnyWidth) {
  const struct {
    int columns;
    const char* expected;
  } cases[] = {
      {79, "Terminal too small: 79x24, the screen needs 80x25. Please enlarge it."},
      {40, "Terminal too small: 40x24, needs 80x25"},
      {30, "Too small: 30x24 < 80x25"},
      {11, "11x24<80x25"},
      {8, "<80x25"},
      {3, "<80"},
      {0, ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(too_small_notice(25, 24, k.columns), k.expected) << k.columns;
    EXPECT_LE(too_small_notice(25, 24, k.columns).size(), static_cast<std::size_t>(k.columns));
  }
}

TEST_F(CellWriterTest, TooSmallTerminalShowsTheTopLeftAndANotice) {
  surface.rows = 20;
  surface.columns = 70;
  writer.update(frame());
  EXPECT_EQ(surface.cells_written(), 70 * 19);
  for (const FakeSurface::Write& w : surface.writes) {
    EXPECT_LT(w.row, 19);
    EXPECT_LE(w.column + static_cast<int>(w.text.size()), 70);
  }
  ASSERT_EQ(surface.notices.size(), 1u);
  EXPECT_EQ(surface.notices[0], "19:" + too_small_notice(25, 20, 70));
  EXPECT_NE(surface.notices[0].find("needs 80x25"), std::string::npos);

  surface.forget();
  surface.rows = 60;
  surface.columns = 80;
  writer.update(frame(50));  // 50 rows fit now
  EXPECT_TRUE(surface.notices.empty());
  EXPECT_EQ(surface.cells_written(), 80 * 50);
  EXPECT_EQ(surface.writes.front().row, 5);
}

TEST_F(CellWriterTest, MouseCursorCellIsInvertedAndPutBack) {
  writer.update(frame());
  surface.forget();
  CellWriter::Frame f = frame();
  f.mouse_x = 12;
  f.mouse_y = 4;
  writer.update(f);
  ASSERT_EQ(surface.writes.size(), 1u);
  EXPECT_EQ(surface.writes[0].column, 12);
  EXPECT_EQ(surface.writes[0].look, look_of(0x17 ^ 0x77, false));
  surface.forget();
  f.mouse_x = 13;
  writer.update(f);
  ASSERT_EQ(surface.writes.size(), 2u);  // the old cell back, the new one inverted
  EXPECT_EQ(surface.writes[0].look, look_of(0x17, false));
  EXPECT_EQ(surface.writes[1].look, look_of(0x60, false));
}

TEST_F(CellWriterTest, CursorHiddenOrWrappedAndGraphicsNotice) {
  CellWriter::Frame f = frame();
  f.cursor = {CursorKind::kHidden, 0, 0};
  writer.update(f);
  EXPECT_EQ(surface.cursor_kind, CursorKind::kHidden);
  f.cursor = {CursorKind::kBlock, 79, 24};
  writer.update(f);
  EXPECT_EQ(surface.cursor_kind, CursorKind::kBlock);
  EXPECT_EQ(surface.cursor_row, 24);

  surface.forget();
  writer.update(frame(0));  // a graphics mode
  EXPECT_EQ(surface.clears, 1);
  EXPECT_TRUE(surface.writes.empty());
  ASSERT_EQ(surface.notices.size(), 1u);
  EXPECT_EQ(surface.cursor_kind, CursorKind::kHidden);
}

TEST(CellLook, ColourAndMonochromeAttributes) {
  EXPECT_EQ(look_of(0x1F, false), (CellLook{15, 1, false}));
  EXPECT_EQ(look_of(0xCE, false), (CellLook{14, 12, false}));  // bit 7: bright background
  EXPECT_EQ(look_of(0x07, true), (CellLook{7, 0, false}));
  EXPECT_EQ(look_of(0x0F, true), (CellLook{15, 0, false}));
  EXPECT_EQ(look_of(0x01, true), (CellLook{7, 0, true}));
  EXPECT_EQ(look_of(0x70, true), (CellLook{0, 7, false}));
  EXPECT_EQ(look_of(0x00, true), (CellLook{0, 0, false}));
  EXPECT_EQ(look_of(0x88, true), (CellLook{0, 0, false}));
}

}  // namespace
}  // namespace host
