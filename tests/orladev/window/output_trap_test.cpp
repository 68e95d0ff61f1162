// The console-output trap: lines gathered from console characters, keyword
// dispatch, the any-character routine, the line limit, the echo window with
// its scrolling, and the console-output hook it takes and gives back.
#include "orladev/window/output_trap.h"

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

class OutputTrapTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    calls.clear();
    seen.clear();
  }
  void TearDown() override {
    window_restore_output();
    window_trap_output(nullptr, nullptr, {});
    window_restore_output();
    ScreenTest::TearDown();
  }

  static void feed(const std::string& bytes) {
    for (char c : bytes) window_server(static_cast<unsigned char>(c));
  }

  // Each routine notes its name and the line it was called for.
  template <char Name>
  static void note() {
    calls.push_back(std::string(1, Name) + ":" + window_incoming_string);
  }
  static void hide_line() {
    note<'H'>();
    window_display_string = 0;
  }

  static inline std::vector<std::string> calls;
  static inline std::string seen;
};

TEST_F(OutputTrapTest, RoutinesOfEveryKeywordThatBeginsTheLineAreCalled) {
  window_trap_output(
      nullptr, nullptr,
      {{"COPY", note<'a'>}, {"COPYING", note<'b'>}, {"Error", note<'c'>}, {"", note<'d'>}});
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  } cases[] = {
      {"COPYING FILE.EXE", {"a:COPYING FILE.EXE", "b:COPYING FILE.EXE", "d:COPYING FILE.EXE"}},
      {"COPY X", {"a:COPY X", "d:COPY X"}},
      {"copy x", {"d:copy x"}},  // case matters
      {" COPY", {"d: COPY"}},    // only at the start of the line
      {"COP", {"d:COP"}},        // the whole keyword must be there
      {"Error 21", {"c:Error 21", "d:Error 21"}},
      {"ERROR 21", {"d:ERROR 21"}},
      {"", {"d:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    calls.clear();
    feed(std::string(c.line) + "\r");
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(window_next_char, window_incoming_buffer) << "the next line starts afresh";
  }
}

TEST_F(OutputTrapTest, ControlCharactersOtherThanReturnAreDropped) {
  window_trap_output(nullptr, nullptr, {{"A", note<'a'>}});
  for (int c = 1; c < 0x20; ++c) {
    if (c == '\r') continue;
    SCOPED_TRACE(c);
    calls.clear();
    feed(std::string("A") + static_cast<char>(c) + "B");
    EXPECT_TRUE(calls.empty()) << "only a carriage return ends a line";
    feed("\r");
    EXPECT_EQ(calls, std::vector<std::string>{"a:AB"});
  }
  // Text ended by a line feed alone runs on into the next line.
  calls.clear();
  feed("A first\nsecond\r\n");
  EXPECT_EQ(calls, std::vector<std::string>{"a:A firstsecond"});
}

TEST_F(OutputTrapTest, AnyCharacterRoutineSeesPrintablesAndReturnAndMayReplaceOrDrop) {
  auto routine = [](int c) {
    seen += static_cast<char>(c);
    switch (c) {
      case 'x':
        return 0;  // dropped
      case 'a':
        return int{'A'};
      case '#':
        return 0x0D;  // ends the line
      case '!':
        return 0x0A;  // becomes a control character, dropped
      default:
        return c;
    }
  };
  window_trap_output(nullptr, routine, {{"", note<'n'>}});
  feed("axb\n\tc!d\r");
  EXPECT_EQ(calls, std::vector<std::string>{"n:Abcd"});
  EXPECT_EQ(seen, "axbc!d\r") << "controls never reach the routine";

  calls.clear();
  feed("one#two\r");
  EXPECT_EQ(calls, (std::vector<std::string>{"n:one", "n:two"}));
}

TEST_F(OutputTrapTest, AnyCharacterRoutineCanSwallowTheLineEnd) {
  window_trap_output(nullptr, [](int c) { return c == '\r' ? 0 : c; }, {{"", note<'n'>}});
  feed("one\rtwo\r");
  EXPECT_TRUE(calls.empty());
  window_any_char_routine = nullptr;
  feed("\r");
  EXPECT_EQ(calls, std::vector<std::string>{"n:onetwo"});
}

TEST_F(OutputTrapTest, LongLineKeepsItsFirst255Characters) {
  window_trap_output(nullptr, nullptr, {{"", note<'n'>}});
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('!' + i % 90);
  feed(line + "\r");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "n:" + line.substr(0, 255));
  calls.clear();
  feed("short\r");
  EXPECT_EQ(calls, std::vector<std::string>{"n:short"});
}

TEST_F(OutputTrapTest, TableHoldsEightEntriesAndKeywordsOf79Characters) {
  const std::string longest(100, 'K');
  window_trap_output(nullptr, nullptr,
                     {{"1", note<'1'>},
                      {"2", note<'2'>},
                      {"3", note<'3'>},
                      {"4", note<'4'>},
                      {"5", note<'5'>},
                      {"6", note<'6'>},
                      {"7", note<'7'>},
                      {longest.c_str(), note<'8'>},
                      {"9", note<'9'>}});
  EXPECT_EQ(window_num_trap_routines, 8);
  EXPECT_EQ(std::string(window_trap_string[7]), longest.substr(0, 79));
  for (char c : std::string("123456789")) feed(std::string(1, c) + "\r");
  feed(longest.substr(0, 79) + "\r");
  EXPECT_EQ(calls, (std::vector<std::string>{"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7",
                                             "8:" + longest.substr(0, 79)}));
}

TEST_F(OutputTrapTest, WithoutAWindowNothingIsDrawn) {
  fill_pattern();
  const auto before = segment();
  window_trap_output(nullptr, nullptr, {});
  feed("some output\r\nmore\r\n");
  EXPECT_TRUE(changed(before, segment()).empty());
}

class TrapWindowTest : public OutputTrapTest {
 protected:
  void SetUp() override {
    OutputTrapTest::SetUp();
    fill_pattern();
    window_box_mode = 1;
    window_define(&box, kLeft, kTop, kRight, kBottom, kColor, 0, 0);
    window_trap_output(&box, nullptr, {{"quiet", hide_line}});
  }
  static constexpr int kLeft = 10, kTop = 5, kRight = 30, kBottom = 9;
  static constexpr int kWidth = kRight - kLeft - 1;  // 19
  static constexpr int kColor = 0x1E;

  // The interior of a row: kWidth cells from the first interior column.
  static std::string row(int y) { return text(kLeft + 1, y, kWidth); }
  static std::string padded(const std::string& s) {
    return s + std::string(kWidth - s.size(), ' ');
  }
  static int cursor_y() {
    int x = 0, y = 0;
    cursor_get_pos(&x, &y);
    EXPECT_EQ(x, kLeft + 1);
    return y;
  }

  WindowBox box{};
};

TEST_F(TrapWindowTest, TakesTheWindowsColourWidthAndFirstCell) {
  EXPECT_EQ(trap_window, &box);
  EXPECT_EQ(trap_window_color, kColor);
  EXPECT_EQ(trap_window_width, kWidth);
  EXPECT_EQ(screen_normal_color, kColor);
  EXPECT_EQ(screen_hilite_color, kColor);
  EXPECT_EQ(screen_line_width, kWidth);
  EXPECT_EQ(cursor_y(), kTop + 1);
}

TEST_F(TrapWindowTest, EchoesLinesAndScrollsTheInteriorUp) {
  const auto frame_before =
      text(kLeft, kTop, kRight - kLeft + 1) + text(kLeft, kBottom, kRight - kLeft + 1);
  const std::string left_of = text(0, kTop + 2, kLeft);
  const std::string right_of = text(kRight + 1, kTop + 2, 80 - kRight - 1);

  struct Step {
    const char* output;
    const char* rows[3];
    int cursor_row;
  } steps[] = {
      {"one\r\n", {"one", "", ""}, kTop + 2},
      {"quiet please\r\n", {"one", "", ""}, kTop + 2},  // its routine keeps it out
      {"two\r\n", {"one", "two", ""}, kTop + 3},
      {"three\r\n", {"two", "three", ""}, kTop + 3},  // the bottom frame is reached
      {"four\r\n", {"three", "four", ""}, kTop + 3},
      {"0123456789ABCDEFGHIJKLMNOP\r\n", {"four", "0123456789ABCDEFGHI", ""}, kTop + 3},
  };
  // Rows not yet written still hold the window's blank interior.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.output);
    feed(s.output);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(kTop + 1 + i), padded(s.rows[i])) << "row " << i;
    EXPECT_EQ(cursor_y(), s.cursor_row);
  }
  for (int y = kTop + 1; y < kBottom; ++y) {
    for (int x = kLeft + 1; x < kRight; ++x) EXPECT_EQ(attr(x, y), kColor) << x << "," << y;
    EXPECT_EQ(ch(kLeft, y), 0xB3);
    EXPECT_EQ(ch(kRight, y), 0xB3) << "a long line stops at the frame";
  }
  EXPECT_EQ(text(kLeft, kTop, kRight - kLeft + 1) + text(kLeft, kBottom, kRight - kLeft + 1),
            frame_before);
  EXPECT_EQ(text(0, kTop + 2, kLeft), left_of);
  EXPECT_EQ(text(kRight + 1, kTop + 2, 80 - kRight - 1), right_of);
}

TEST_F(TrapWindowTest, WindowReachingPastTheScreenEdgeScrollsOnlyWhatIsOnIt) {
  // Interior rows 19-23, columns 61-89 of which 61-79 are on the screen.
  window_define(&box, 60, 18, 90, 24, 0x70, 0, 0);
  const std::string left_of = text(0, 19, 60) + text(0, 23, 60);
  window_trap_output(&box, nullptr, {});
  EXPECT_EQ(trap_window_width, 29);
  for (int i = 0; i < 7; ++i) feed("line " + std::to_string(i) + std::string(40, '=') + "\r");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(text(61, 19 + i, 19), "line " + std::to_string(3 + i) + std::string(13, '='));
  }
  EXPECT_EQ(text(61, 23, 19), std::string(19, ' '));
  EXPECT_EQ(text(0, 19, 60) + text(0, 23, 60), left_of) << "nothing wraps into the next row";
  EXPECT_EQ(ch(60, 24), 0xC0) << "the bottom frame stays";
}

TEST_F(OutputTrapTest, RestorePutsThePreviousHookBack) {
  static std::string host_got;
  const host::dos::ConsoleOutputHook previous = [](std::uint8_t c) {
    host_got += static_cast<char>(c);
  };
  for (int traps : {1, 2, 3}) {
    SCOPED_TRACE(traps);
    host_got.clear();
    calls.clear();
    host::dos::set_console_output_hook(previous);
    for (int i = 0; i < traps; ++i) window_trap_output(nullptr, nullptr, {{"", note<'n'>}});
    EXPECT_EQ(window_server_installed, -1);
    EXPECT_NE(host::dos::console_output_hook(), previous);
    host::dos::console_write("trapped\r");
    window_restore_output();
    EXPECT_EQ(window_server_installed, 0);
    EXPECT_EQ(host::dos::console_output_hook(), previous);
    host::dos::console_write("free\r");
    EXPECT_EQ(calls, std::vector<std::string>{"n:trapped"});
    EXPECT_EQ(host_got, "free\r");
    // A second restore leaves alone whatever hook is in force.
    window_restore_output();
    EXPECT_EQ(host::dos::console_output_hook(), previous);
  }
  host::dos::set_console_output_hook(nullptr);
}

TEST_F(OutputTrapTest, RestoreKeepsTheTrapSettings) {
  WindowBox box{};
  window_define(&box, 5, 5, 25, 10, 0x2F, 0, 0);
  window_trap_output(&box, nullptr, {{"X", note<'x'>}});
  window_restore_output();
  EXPECT_EQ(trap_window, &box);
  EXPECT_EQ(trap_window_width, 19);
  EXPECT_EQ(window_num_trap_routines, 1);
  EXPECT_EQ(host::dos::console_output_hook(), nullptr);
}

TEST_F(TrapWindowTest, ConsoleBytesFromTheHostReachTheTrap) {
  window_restore_output();
  window_trap_output(&box, nullptr, {{"Copying ", note<'c'>}, {"quiet", hide_line}});
  const std::string output = "Copying A:\\RACE.EXE\r\n\tquiet\r\nDone.\r\n";
  for (char c : output) host::dos::console_out(static_cast<std::uint8_t>(c));
  EXPECT_EQ(calls, (std::vector<std::string>{"c:Copying A:\\RACE.EXE", "H:quiet"}));
  EXPECT_EQ(row(kTop + 1), padded("Copying A:\\RACE.EXE"));
  EXPECT_EQ(row(kTop + 2), padded("Done."));
  EXPECT_EQ(row(kTop + 3), padded(""));
  EXPECT_EQ(cursor_y(), kTop + 3);
}

}  // namespace
