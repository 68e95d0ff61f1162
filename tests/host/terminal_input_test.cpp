#include "host/frontend/terminal_input.h"

#include <gtest/gtest.h>

#include "host/frontend/keymap.h"

namespace host {
namespace {

using Kind = TerminalEvent::Kind;
using Action = TerminalEvent::Action;

std::vector<keyboard::KeyWord> keys_of(std::string_view bytes) {
  std::vector<keyboard::KeyWord> out;
  for (const TerminalEvent& e : parse_all_terminal_input(bytes)) {
    EXPECT_EQ(e.kind, Kind::kKey);
    out.push_back(e.key);
  }
  return out;
}

TEST(TerminalInput, KeysToBiosWords) {
  struct Case {
    const char* bytes;
    keyboard::KeyWord key;
  };
  const Case cases[] = {
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"1", 0x0231},
      {"!", 0x0221},
      {" ", 0x3920},
      {"~", 0x297E},
      {"\r", 0x1C0D},
      {"\n", 0x1C0D},
      {"\t", 0x0F09},
      {"\x7f", 0x0E08},
      {"\x08", 0x0E08},
      {"\x01", 0x1E01},
      {"\x1b[A", 0x4800},
      {"\x1b[B", 0x5000},
      {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},
      {"\x1bOA", 0x4800},
      {"\x1bOD", 0x4B00},
      {"\x1b[H", 0x4700},
      {"\x1b[F", 0x4F00},
      {"\x1bOH", 0x4700},
      {"\x1bOF", 0x4F00},
      {"\x1b[1~", 0x4700},
      {"\x1b[4~", 0x4F00},
      {"\x1b[7~", 0x4700},
      {"\x1b[8~", 0x4F00},
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},
      {"\x1bOP", 0x3B00},
      {"\x1bOQ", 0x3C00},
      {"\x1bOR", 0x3D00},
      {"\x1bOS", 0x3E00},
      {"\x1b[11~", 0x3B00},
      {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000},
      {"\x1b[21~", 0x4400},
      {"\x1b[23~", 0x8500},
      {"\x1b[24~", 0x8600},
      {"\x1b[[A", 0x3B00},
      {"\x1b[[E", 0x3F00},
      {"\x1b[Z", 0x0F00},
      {"\x1bx", 0x2D00},
      {"\x1bX", 0x2D00},
      {"\x1bq", 0x1000},
      {"\x1bm", 0x3200},
      {"\x1b"
       "1",
       0x7800},
      {"\x1b[1;5D", 0x7300},
      {"\x1b[1;5C", 0x7400},
      {"\x1b[1;2P", 0x5400},
      {"\x1b[15;5~", 0x6200},
      {"\x1b[1;3A", 0x9800},
      {"\x1b[5;5~", 0x8400},
      {"\x1b", 0x011B},
      {"\xc3\xa9", 0x0082},
      {"\xe2\x96\x91", 0x00B0},
  };
  for (const Case& c : cases) {
    const std::vector<keyboard::KeyWord> got = keys_of(c.bytes);
    ASSERT_EQ(got.size(), 1u) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(got[0], c.key) << testing::PrintToString(std::string(c.bytes)) << " gave " << std::hex
                             << got[0];
  }
}

TEST(TerminalInput, SequencesInARowAndNoise) {
  EXPECT_EQ(keys_of("ab\x1b[Ac"), (std::vector<keyboard::KeyWord>{0x1E61, 0x3062, 0x4800, 0x2E63}));
  // Unknown sequences, characters outside code page 437, wheel reports: nothing.
  EXPECT_EQ(keys_of("\x1b[?1;2c"
                    "\xe2\x82\xac"
                    "\x1b[200~x"),
            (std::vector<keyboard::KeyWord>{0x2D78}));
  EXPECT_TRUE(parse_all_terminal_input("\x1b[<64;10;5M").empty());
  // Esc then a key that has no Alt form: Esc, then the key.
  EXPECT_EQ(keys_of("\x1b."), (std::vector<keyboard::KeyWord>{0x011B, 0x342E}));
  EXPECT_EQ(keys_of("\x1b\x1b"), (std::vector<keyboard::KeyWord>{0x011B, 0x011B}));
  // A broken sequence gives up at the control byte and goes on from it.
  EXPECT_EQ(keys_of("\x1b[12\r"), (std::vector<keyboard::KeyWord>{0x1C0D}));
}

TEST(TerminalInput, IncompleteSequencesWaitForMoreBytes) {
  TerminalEvent e;
  bool has = false;
  for (const char* partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<0;10", "\xe2\x96"}) {
    EXPECT_EQ(parse_terminal_input(partial, false, e, has), 0u)
        << testing::PrintToString(std::string(partial));
  }
  // Once the escape delay has passed, a lone ESC is the Esc key and ESC O is Alt+O.
  EXPECT_EQ(parse_terminal_input("\x1b", true, e, has), 1u);
  EXPECT_TRUE(has);
  EXPECT_EQ(e.key, 0x011B);
  EXPECT_EQ(parse_terminal_input("\x1bO", true, e, has), 2u);
  EXPECT_EQ(e.key, 0x1800);

  TerminalInput input;
  std::vector<TerminalEvent> out;
  input.feed("x\x1b[");
  input.take(false, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(input.holding());
  input.feed("B");
  input.take(false, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].key, 0x5000);
  EXPECT_FALSE(input.holding());
}

TEST(TerminalInput, SgrMouseReports) {
  const std::vector<TerminalEvent> events = parse_all_terminal_input(
      "\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[<2;1;1M\x1b[<35;3;4M\x1b[<1;5;5M");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], (TerminalEvent{Kind::kMouse, 0, Action::kPress, 0, 10, 5}));
  EXPECT_EQ(events[1], (TerminalEvent{Kind::kMouse, 0, Action::kMove, 0, 11, 5}));
  EXPECT_EQ(events[2], (TerminalEvent{Kind::kMouse, 0, Action::kRelease, 0, 11, 5}));
  EXPECT_EQ(events[3], (TerminalEvent{Kind::kMouse, 0, Action::kPress, 1, 0, 0}));  // right
  EXPECT_EQ(events[4], (TerminalEvent{Kind::kMouse, 0, Action::kMove, -1, 2, 3}));  // no button
  EXPECT_EQ(events[5], (TerminalEvent{Kind::kMouse, 0, Action::kPress, 2, 4, 4}));  // middle
  // Coordinates below 1 are not reports.
  EXPECT_TRUE(parse_all_terminal_input("\x1b[<0;0;5M").empty());
}

}  // namespace
}  // namespace host
