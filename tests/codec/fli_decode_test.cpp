// The FLI container walk and chunk decoders on small hand-made inputs: the
// format's edge cases and "failures, not explosions" for damaged data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "codec/fli.h"
#include "tests/codec/fli_test_files.h"

namespace {

using codec::FliStatus;
using namespace fli_test;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Canvas {
  std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(codec::FLI_SCREEN_SIZE, 0xAA);
  std::array<std::uint8_t, 768> palette{};
  codec::FliTarget target() {
    return {screen.data(), codec::fli_store_palette_run, palette.data()};
  }
};

FliStatus decode(Canvas& c, const Bytes& chunks, unsigned count) {
  return codec::fli_decode_chunks(chunks, static_cast<std::uint16_t>(count), c.target());
}

// ---- colours ------------------------------------------------------------------

TEST(FliColor, CountZeroSetsAll256Entries) {
  Canvas c;
  Bytes data;
  le16(data, 1);
  data.push_back(0);
  data.push_back(0);
  for (int i = 0; i < 768; ++i) data.push_back(static_cast<std::uint8_t>(i % 64));
  ASSERT_EQ(decode(c, chunk(codec::FLI_COLOR, data), 1), FliStatus::ok);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(c.palette[i], i % 64);
}

TEST(FliColor, SkipsAddUpAndUnnamedEntriesKeepTheirValues) {
  Canvas c;
  c.palette.fill(7);
  Bytes data;
  le16(data, 2);
  data.insert(data.end(), {16, 2, 1, 2, 3, 4, 5, 6});  // entries 16, 17
  data.insert(data.end(), {12, 1, 9, 9, 9});           // skip 12 after 18: entry 30
  ASSERT_EQ(decode(c, chunk(codec::FLI_COLOR, data), 1), FliStatus::ok);
  EXPECT_EQ(c.palette[16 * 3], 1);
  EXPECT_EQ(c.palette[17 * 3 + 2], 6);
  EXPECT_EQ(c.palette[30 * 3], 9);
  EXPECT_EQ(c.palette[15 * 3 + 2], 7);
  EXPECT_EQ(c.palette[18 * 3], 7);
  EXPECT_EQ(c.palette[31 * 3], 7);
}

TEST(FliColor, ARunPastEntry255GoesOnAtEntry0) {
  Canvas c;
  Bytes data;
  le16(data, 1);
  data.insert(data.end(), {255, 2, 1, 1, 1, 2, 2, 2});
  ASSERT_EQ(decode(c, chunk(codec::FLI_COLOR, data), 1), FliStatus::ok);
  EXPECT_EQ(c.palette[255 * 3], 1);
  EXPECT_EQ(c.palette[0], 2);
}

TEST(FliColor, ShortColourDataIsDamaged) {
  Canvas c;
  Bytes data;
  le16(data, 1);
  data.insert(data.end(), {0, 4, 1, 2, 3});
  EXPECT_EQ(decode(c, chunk(codec::FLI_COLOR, data), 1), FliStatus::damaged);
}

// ---- line-compressed deltas -------------------------------------------------------

TEST(FliLc, PacketsCopyRepeatAndSkipAndLinesStep320) {
  Canvas c;
  Bytes data;
  le16(data, 10);                                        // first line
  le16(data, 2);                                         // lines
  data.insert(data.end(), {2, 5, 2, 7, 8, 1, 0xFD, 9});  // skip 5 copy [7,8]; skip 1 repeat 9 x3
  data.insert(data.end(), {1, 0, 0, 0, 0xFF, 4});        // one packet: skip 0, size 0
  ASSERT_EQ(decode(c, chunk(codec::FLI_LC, data), 1), FliStatus::ok);
  const std::uint8_t* line10 = c.screen.data() + 10 * 320;
  EXPECT_EQ(line10[4], 0xAA);
  EXPECT_EQ(line10[5], 7);
  EXPECT_EQ(line10[6], 8);
  EXPECT_EQ(line10[7], 0xAA);
  EXPECT_EQ(line10[8], 9);
  EXPECT_EQ(line10[10], 9);
  EXPECT_EQ(line10[11], 0xAA);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(c.screen[11 * 320 + x], 0xAA);
}

TEST(FliLc, SizeZeroPacketConsumesNoDataByte) {
  Canvas c;
  Bytes data;
  le16(data, 0);
  le16(data, 1);
  data.insert(data.end(), {2, 3, 0, 1, 1, 5});  // skip 3 size 0; skip 1 copy [5]
  ASSERT_EQ(decode(c, chunk(codec::FLI_LC, data), 1), FliStatus::ok);
  EXPECT_EQ(c.screen[4], 5);
  EXPECT_EQ(c.screen[3], 0xAA);
}

TEST(FliLc, APacketMayRunIntoTheNextLineButNotPastTheScreen) {
  Canvas c;
  Bytes data;
  le16(data, 0);
  le16(data, 1);
  data.insert(data.end(), {2, 255, 0, 62, 0xFE, 3});
  // skip 255 (size 0), then skip 62: x = 317; repeat 3 twice: 317, 318
  ASSERT_EQ(decode(c, chunk(codec::FLI_LC, data), 1), FliStatus::ok);
  EXPECT_EQ(c.screen[317], 3);
  EXPECT_EQ(c.screen[318], 3);

  Canvas d;
  Bytes over;
  le16(over, 0);
  le16(over, 1);
  over.insert(over.end(), {1, 200, 0x80, 1});  // repeat 128 from x=200: runs into line 1
  ASSERT_EQ(decode(d, chunk(codec::FLI_LC, over), 1), FliStatus::ok);
  EXPECT_EQ(d.screen[320 + 7], 1);

  Canvas e;
  Bytes past;
  le16(past, 199);
  le16(past, 1);
  past.insert(past.end(), {2, 255, 0, 255, 0x80, 1});  // x=510 on the last line: past the end
  EXPECT_EQ(decode(e, chunk(codec::FLI_LC, past), 1), FliStatus::damaged);
}

TEST(FliLc, LinesPastTheScreenAndShortDataAreDamaged) {
  struct Case {
    unsigned first, lines;
    Bytes rest;
  };
  const Case cases[] = {
      {200, 1, {0}},      // first line below the screen
      {150, 51, {}},      // the lines reach past line 199
      {0, 2, {0}},        // second line missing
      {0, 1, {1, 0, 3}},  // copy of 3 with no data
      {0, 1, {1, 0}},     // packet without its size
  };
  for (const auto& k : cases) {
    Canvas c;
    Bytes data;
    le16(data, k.first);
    le16(data, k.lines);
    data.insert(data.end(), k.rest.begin(), k.rest.end());
    EXPECT_EQ(decode(c, chunk(codec::FLI_LC, data), 1), FliStatus::damaged)
        << k.first << " " << k.lines;
  }
}

// ---- whole screens ---------------------------------------------------------------

Bytes brun_lines(int lines, const Bytes& line) {
  Bytes out;
  for (int i = 0; i < lines; ++i) out.insert(out.end(), line.begin(), line.end());
  return out;
}

TEST(FliBrun, RunsAndCopiesFillEachLineFromItsStart) {
  Canvas c;
  // per line: 3 packets: repeat 5 x 100, copy [1,2], size 0 (consumes a value byte)
  const Bytes line = {3, 100, 5, 0xFE, 1, 2, 0, 9};
  ASSERT_EQ(decode(c, chunk(codec::FLI_BRUN, brun_lines(200, line)), 1), FliStatus::ok);
  for (int y = 0; y < 200; ++y) {
    const std::uint8_t* l = c.screen.data() + y * 320;
    ASSERT_EQ(l[0], 5);
    ASSERT_EQ(l[99], 5);
    ASSERT_EQ(l[100], 1);
    ASSERT_EQ(l[101], 2);
    ASSERT_EQ(l[102], 0xAA);  // the size-0 packet wrote nothing
  }
}

TEST(FliBrun, PastTheScreenOrShortIsDamaged) {
  Canvas c;
  // the last line repeats 127 three times from x=0 and then 127 more: 508 > 320
  Bytes data = brun_lines(199, {0});
  data.insert(data.end(), {4, 127, 1, 127, 1, 127, 1, 127, 1});
  EXPECT_EQ(decode(c, chunk(codec::FLI_BRUN, data), 1), FliStatus::damaged);
  Canvas d;
  EXPECT_EQ(decode(d, chunk(codec::FLI_BRUN, brun_lines(150, {1, 10, 3})), 1), FliStatus::damaged);
}

TEST(FliBlackAndCopy, FillAndCopyTheWholeScreen) {
  Canvas c;
  ASSERT_EQ(decode(c, chunk(codec::FLI_BLACK, {}), 1), FliStatus::ok);
  for (auto p : c.screen) ASSERT_EQ(p, 0);
  Bytes pixels(64000);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(decode(c, chunk(codec::FLI_COPY, pixels), 1), FliStatus::ok);
  EXPECT_EQ(c.screen, pixels);
  pixels.resize(63999);
  EXPECT_EQ(decode(c, chunk(codec::FLI_COPY, pixels), 1), FliStatus::damaged);
}

// ---- the chunk walk --------------------------------------------------------------

TEST(FliChunks, LaterFormatChunksAreSkippedWithoutEffect) {
  Canvas c;
  Bytes colour256;
  le16(colour256, 1);
  colour256.insert(colour256.end(), {0, 1, 60, 60, 60});
  Bytes black;
  const Bytes frame = cat({chunk(4, colour256), chunk(7, {1, 2, 3, 4}), chunk(18, {0}),
                           chunk(codec::FLI_BLACK, black)});
  ASSERT_EQ(decode(c, frame, 4), FliStatus::ok);
  EXPECT_EQ(c.palette[0], 0);  // the 256-level colours were not applied
  EXPECT_EQ(c.screen[0], 0);   // the chunk after them was decoded
}

TEST(FliChunks, TheNextChunkStartsAtTheSizeWhateverTheDecoderConsumed) {
  Canvas c;
  Bytes lc;
  le16(lc, 0);
  le16(lc, 1);
  lc.insert(lc.end(), {1, 0, 1, 4, 0xEE, 0xEE, 0xEE});  // trailing junk inside the chunk
  ASSERT_EQ(decode(c, cat({chunk(codec::FLI_LC, lc), chunk(codec::FLI_BLACK, {})}), 2),
            FliStatus::ok);
  EXPECT_EQ(c.screen[0], 0);
}

TEST(FliChunks, ChunksThatDoNotFitTheFrameAreDamaged) {
  Canvas c;
  Bytes small;  // size 4: smaller than its own header
  le32(small, 4);
  le16(small, codec::FLI_BLACK);
  EXPECT_EQ(decode(c, small, 1), FliStatus::damaged);
  Bytes past = chunk(codec::FLI_BLACK, {1, 2});
  past[0] = 100;  // reaches past the frame
  EXPECT_EQ(decode(c, past, 1), FliStatus::damaged);
  // more chunks announced than the frame holds
  EXPECT_EQ(decode(c, chunk(codec::FLI_BLACK, {}), 2), FliStatus::damaged);
  // no chunks at all is fine
  EXPECT_EQ(decode(c, {}, 0), FliStatus::ok);
}

// ---- headers --------------------------------------------------------------------

TEST(FliHeaders, FileHeaderMagic) {
  Bytes h(128, 0);
  codec::FLI_HEADER header;
  h[4] = 0x11, h[5] = 0xAF, h[6] = 3, h[16] = 5;
  ASSERT_EQ(codec::fli_parse_header(h, header), FliStatus::ok);
  EXPECT_EQ(header.FLIH_FRAMES, 3);
  EXPECT_EQ(header.FLIH_SPEED, 5);
  h[4] = 0x12;
  EXPECT_EQ(codec::fli_parse_header(h, header), FliStatus::flc_file);
  EXPECT_STREQ(codec::fli_status_message(FliStatus::flc_file), "Cant find .flc file.");
  h[4] = 0x13;
  EXPECT_EQ(codec::fli_parse_header(h, header), FliStatus::bad_file);
  EXPECT_STREQ(codec::fli_status_message(FliStatus::bad_file), "Bad .flc file.");
  h[4] = 0x11;
  h.resize(100);
  EXPECT_EQ(codec::fli_parse_header(h, header), FliStatus::bad_file);
}

TEST(FliHeaders, FrameHeaderChecks) {
  struct Case {
    std::uint32_t size;
    std::uint16_t magic;
    FliStatus expected;
  };
  const Case cases[] = {
      {16, 0xF1FA, FliStatus::ok},
      {65408, 0xF1FA, FliStatus::ok},
      {65409, 0xF1FA, FliStatus::frame_too_big},
      {0x10010, 0xF1FA, FliStatus::frame_too_big},
      {15, 0xF1FA, FliStatus::damaged},
      {0, 0xF1FA, FliStatus::damaged},
      {100, 0xF100, FliStatus::damaged},
      {0x10010, 0xF100, FliStatus::damaged},  // the magic is checked first
  };
  for (const auto& k : cases) {
    Bytes h;
    le32(h, k.size);
    le16(h, k.magic);
    le16(h, 0);
    h.resize(16, 0);
    codec::FRAME_HEADER frame;
    EXPECT_EQ(codec::fli_parse_frame_header(h, frame), k.expected) << k.size << " " << k.magic;
  }
  EXPECT_STREQ(codec::fli_status_message(FliStatus::damaged), "Error in .flc file.");
  EXPECT_STREQ(codec::fli_status_message(FliStatus::frame_too_big), "Frame found to be too big.");
}

TEST(FliFile, AFileThatEndsEarlyIsDamaged) {
  const Bytes black = frame({chunk(codec::FLI_BLACK, {})});
  Bytes cut(black.begin(), black.begin() + 16);  // second frame: chunk missing
  const Bytes file = fli_file({black, cut}, 2, 0);
  codec::FliFileDecoder decoder;
  ASSERT_EQ(decoder.open(file), FliStatus::ok);
  EXPECT_EQ(decoder.next_frame(), FliStatus::ok);
  EXPECT_EQ(decoder.next_frame(), FliStatus::damaged);
  EXPECT_EQ(decoder.next_frame(), FliStatus::damaged);
}

}  // namespace
