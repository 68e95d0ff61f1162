#include "host/frontend/terminal_input.h"

#include <gtest/gtest.h>

#include <array>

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
  EXPECT_EQ(keys_of("\x1b[?1;2$y"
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

TEST(TerminalInput, RepliesToQueries) {
  using Reply = TerminalEvent::Reply;
  struct Case {
    std::string_view bytes;
    Reply reply;
    std::uint64_t attributes;
    std::array<int, 2> values;
  };
  constexpr std::uint64_t kBit1 = 1;
  const Case cases[] = {
      // xterm -ti vt340: sixel (4) among the attributes.
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c",
       Reply::kDeviceAttributes,
       (kBit1 << 63) | (kBit1 << 1) | (kBit1 << 2) | (kBit1 << 4) | (kBit1 << 6) | (kBit1 << 9) |
           (kBit1 << 15) | (kBit1 << 16) | (kBit1 << 22) | (kBit1 << 28),
       {0, 0}},
      {"\x1b[?1;2c", Reply::kDeviceAttributes, (kBit1 << 1) | (kBit1 << 2), {0, 0}},
      {"\x1b[?62;c", Reply::kDeviceAttributes, kBit1 << 62, {0, 0}},  // and an empty one
      {"\x1b_Gi=31;OK\x1b\\", Reply::kKittyGraphics, 0, {31, 1}},
      {"\x1b_Gi=31,p=2;ENOENT:no such image\x1b\\", Reply::kKittyGraphics, 0, {31, 0}},
      {"\x1b[4;400;640t", Reply::kWindowPixels, 0, {400, 640}},
      {"\x1b[6;16;8t", Reply::kCellPixels, 0, {16, 8}},
      {"\x1b[8;25;80t", Reply::kTextCells, 0, {25, 80}},
  };
  for (const Case& c : cases) {
    const std::vector<TerminalEvent> events = parse_all_terminal_input(c.bytes);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(std::string(c.bytes));
    const TerminalEvent& e = events[0];
    EXPECT_EQ(e.kind, Kind::kReply) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(e.reply, c.reply) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(e.attributes, c.attributes) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(e.values, c.values) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalInput, StringsAreSwallowedWholeAndKeysAroundThemKept) {
  const std::vector<keyboard::KeyWord> a_b = {0x1E61, 0x3062};
  for (const char* s : {
           "a\x1bP1$r0m\x1b\\b",             // DCS, ended by ST
           "a\x1bPq#0;2;0;0;0!20~-\x1b\\b",  // a sixel picture echoed
           "a\x1b]11;rgb:0000/0000/0000\x07"
           "b",                                    // OSC ended by BEL
           "a\x1b]10;rgb:ffff/ffff/ffff\x1b\\b",   // OSC ended by ST
           "a\x1bXsos\x1b\\b", "a\x1b^pm\x1b\\b",  // SOS, PM
           "a\x1b_Gi=31;OK\x1b\\b",                // a reply: no key in it
       }) {
    std::vector<keyboard::KeyWord> keys;
    for (const TerminalEvent& e : parse_all_terminal_input(s)) {
      if (e.kind == Kind::kKey) keys.push_back(e.key);
    }
    EXPECT_EQ(keys, a_b) << testing::PrintToString(std::string(s));
  }
  // An APC without an end waits for it, even past many bytes.
  TerminalEvent e;
  bool has = false;
  EXPECT_EQ(parse_terminal_input("\x1b_Gi=31;O", false, e, has), 0u);
  EXPECT_EQ(parse_terminal_input("\x1b_Gi=31;OK\x1b", false, e, has), 0u);
  const std::string long_string = "\x1bP" + std::string(5000, 'x');
  EXPECT_EQ(parse_terminal_input(long_string, false, e, has), 0u);
  // Cut short by a new sequence: the string is dropped, the sequence read.
  EXPECT_EQ(keys_of("\x1b]11;rgb\x1b[A"), (std::vector<keyboard::KeyWord>{0x4800}));
  // Only the introducer after the escape delay: the Alt key it also is.
  EXPECT_EQ(keys_of("\x1bP"), (std::vector<keyboard::KeyWord>{0x1900}));
  EXPECT_EQ(keys_of("\x1bX"), (std::vector<keyboard::KeyWord>{0x2D00}));
}

TEST(TerminalInput, AKittyReplyCutBetweenReadsIsOneReply) {
  const std::string reply = "\x1b_Gi=31;OK\x1b\\";
  for (std::size_t cut = 1; cut < reply.size(); ++cut) {
    TerminalInput input;
    std::vector<TerminalEvent> out;
    input.feed(std::string_view(reply).substr(0, cut));
    input.take(false, out);
    input.feed(std::string_view(reply).substr(cut));
    input.take(false, out);
    ASSERT_EQ(out.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(out[0].reply, TerminalEvent::Reply::kKittyGraphics) << "cut at " << cut;
    EXPECT_FALSE(input.holding());
  }
}

}  // namespace
}  // namespace host
