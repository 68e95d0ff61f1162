// The bytes the ANSI surface writes: one SGR sequence per change of look
// holding only what changed, the shortest colour forms, and cursor moves only
// where a run does not continue the last one.
#include "host/frontend/ansi_surface.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace host {
namespace {

class AnsiSurfaceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (out_ != nullptr) std::fclose(out_);
    std::free(data_);
  }
  // A surface on a memory stream; the window size falls back to 24x80.
  AnsiSurface& surface(AnsiSurface::Palette palette) {
    out_ = open_memstream(&data_, &size_);
    AnsiSurface::Capabilities caps;
    caps.palette = palette;
    caps.clear = "<clear>";
    caps.hide_cursor = "<hide>";
    caps.show_cursor = "<show>";
    surface_.emplace(out_, -1, caps);
    int rows = 0;
    int columns = 0;
    surface_->size(rows, columns);
    surface_->clear();
    flushed();  // the clear and the first cursor state
    return *surface_;
  }
  // What the surface wrote since the last call.
  std::string flushed() {
    surface_->flush();
    std::string all(data_, size_);
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  std::FILE* out_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t seen_ = 0;
  std::optional<AnsiSurface> surface_;
};

CellLook look(int fg, int bg, bool underline = false) {
  return CellLook{fg, bg, underline};
}

TEST_F(AnsiSurfaceTest, OneSequencePerChangeHoldingOnlyWhatChanged) {
  AnsiSurface& s = surface(AnsiSurface::Palette::k256);
  const struct {
    const char* name;
    CellLook look;
    const char* expected;
  } steps[] = {
      {"both colours after a clear", look(7, 0), "\033[38;5;248;48;5;16mA"},
      {"the same look", look(7, 0), "A"},
      {"the foreground alone", look(15, 0), "\033[38;5;231mA"},
      {"the background alone", look(15, 4), "\033[48;5;124mA"},
      {"underline on", look(15, 4, true), "\033[4mA"},
      {"underline off takes a reset", look(15, 4), "\033[0;38;5;231;48;5;124mA"},
  };
  for (const auto& k : steps) {
    s.write(0, static_cast<int>(&k - steps), "A", k.look);
    EXPECT_EQ(flushed(), k.expected) << k.name;
  }
}

TEST_F(AnsiSurfaceTest, ShortestColourFormsForSixteenColours) {
  AnsiSurface& sixteen = surface(AnsiSurface::Palette::k16);
  sixteen.write(0, 0, "A", look(9, 1));  // light blue on blue
  EXPECT_EQ(flushed(), "\033[94;44mA");
  sixteen.write(0, 1, "A", look(14, 12));  // yellow on light red (bright background)
  EXPECT_EQ(flushed(), "\033[93;101mA");
}

TEST_F(AnsiSurfaceTest, EightColoursMakeBrightForegroundsBold) {
  AnsiSurface& eight = surface(AnsiSurface::Palette::k8);
  eight.write(0, 0, "A", look(14, 0));  // yellow: brown and bold
  EXPECT_EQ(flushed(), "\033[1;33;40mA");
  eight.write(0, 1, "A", look(6, 0));  // brown: bold off takes a reset
  EXPECT_EQ(flushed(), "\033[0;33;40mA");
}

TEST_F(AnsiSurfaceTest, CursorMovesOnlyWhereARunDoesNotContinue) {
  AnsiSurface& s = surface(AnsiSurface::Palette::k256);
  const struct {
    const char* name;
    int row;
    int column;
    const char* expected;
  } steps[] = {
      {"at the home position", 0, 0, "ab"},
      {"right after the last run", 0, 2, "ab"},
      {"one cell further on the line", 0, 5, "\033[Cab"},
      {"several cells further", 0, 17, "\033[10Cab"},
      {"back on the line", 0, 3, "\033[1;4Hab"},
      {"another line, first column", 4, 0, "\033[5Hab"},
      {"another line and column", 9, 40, "\033[10;41Hab"},
      {"up to the right margin", 9, 78, "\033[36Cab"},
      {"after the margin the cursor is unknown", 10, 0, "\033[11Hab"},
  };
  const char* sgr = "\033[38;5;248;48;5;16m";
  for (const auto& k : steps) {
    s.write(k.row, k.column, "ab", look(7, 0));
    const std::string out = flushed();
    EXPECT_EQ(out, std::string(&k == steps ? sgr : "") + k.expected) << k.name;
  }
}

TEST_F(AnsiSurfaceTest, CursorSetLastAndItsVisibilityOnlyWhenItChanges) {
  AnsiSurface& s = surface(AnsiSurface::Palette::k256);
  s.cursor(text_screen::CursorKind::kUnderline, 3, 0);
  EXPECT_EQ(flushed(), "\033[4H<show>");
  s.write(0, 0, "x", look(7, 0));
  s.cursor(text_screen::CursorKind::kUnderline, 3, 0);
  EXPECT_EQ(flushed(), "\033[1H\033[38;5;248;48;5;16mx\033[4H");
  s.cursor(text_screen::CursorKind::kHidden, 3, 0);
  EXPECT_EQ(flushed(), "<hide>");
  EXPECT_EQ(flushed(), "");  // nothing changed, nothing written
}

TEST_F(AnsiSurfaceTest, CodePage437IsWrittenAsUtf8AndNoticesInReverse) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  AnsiSurface& s = surface(AnsiSurface::Palette::k256);
  s.write(0, 0, "\xB1\xC4", look(7, 0));
  EXPECT_EQ(flushed(), "\033[38;5;248;48;5;16m\u2592\u2500");
  s.notice(23, std::string(100, 'n'));
  EXPECT_EQ(flushed(), "\033[24H\033[0;7m" + std::string(80, 'n'));
  std::setlocale(LC_CTYPE, locale.c_str());
}

}  // namespace
}  // namespace host
