// The decoder on small hand-checked streams: the format's worked examples,
// every kind of malformed stream, chunked input, bounded output and the
// library's callback entry.
#include "codec/explode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/implode.h"
#include "tests/codec/implode_test_support.h"

namespace {

using codec::ExplodeStatus;
using implode_test::Bytes;
using implode_test::from_string;

struct Example {
  const char* name;
  Bytes stream;
  std::string output;
};

// Streams worked out bit by bit in the format description.
const std::vector<Example>& examples() {
  static const std::vector<Example> k = {
      {"empty", {0x00, 0x04, 0x01, 0xFF}, ""},
      {"one_byte", {0x00, 0x04, 0x82, 0x02, 0xFE, 0x01}, "A"},
      {"overlapping_match", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, "AIAIAIAIAIAIA"},
      {"ascii_k4", {0x01, 0x04, 0x62, 0x41, 0xF2, 0x08, 0xF8, 0x07}, "AIAIAIAIAIAIA"},
      {"ascii_k6", {0x01, 0x06, 0x62, 0x41, 0xF2, 0x20, 0xE0, 0x1F}, "AIAIAIAIAIAIA"},
      {"length2_match", {0x00, 0x04, 0xC2, 0x88, 0xC1, 0xDA, 0x0D, 0xF8, 0x07}, "abXab"},
      {"length_extra_bits",
       {0x00, 0x04, 0xF0, 0xE0, 0x45, 0x3A, 0x02, 0xFE, 0x01},
       std::string(20, 'x')},
      {"distance_high_parts",
       {0x00, 0x04, 0xe8, 0xa0, 0x29, 0x03, 0x42, 0x4e, 0x98, 0x34, 0x6e, 0x40, 0xbe,
        0x98, 0x03, 0x37, 0xa3, 0x39, 0x74, 0xc2, 0xe4, 0x99, 0x03, 0xa2, 0xed, 0x2b,
        0x36, 0x79, 0xd3, 0x35, 0x15, 0xe0, 0xb0, 0x7d, 0x0f, 0xf8, 0x07},
       "the rain in spain stays mainly in the plain"},
  };
  return k;
}

TEST(Explode, WorkedExamplesDecodeWholeChunkedAndBounded) {
  for (const Example& e : examples()) {
    SCOPED_TRACE(e.name);
    const Bytes want = from_string(e.output);

    Bytes out;
    codec::ExplodeResult r = codec::explode(e.stream, out);
    EXPECT_EQ(r.status, ExplodeStatus::ok) << codec::explode_reason(r.status);
    EXPECT_EQ(out, want);
    EXPECT_EQ(r.consumed, e.stream.size());
    EXPECT_EQ(r.produced, want.size());

    // One byte at a time: every token straddles a call.
    const implode_test::Decoded d = implode_test::decode_in_chunks(e.stream, 1, 1);
    EXPECT_EQ(d.result.status, ExplodeStatus::ok);
    EXPECT_EQ(d.out, want);
    EXPECT_EQ(d.consumed, e.stream.size());

    // Into a buffer of exactly the output size.
    Bytes exact(want.size());
    r = codec::explode(e.stream, std::span<std::uint8_t>(exact));
    EXPECT_EQ(r.status, ExplodeStatus::ok);
    EXPECT_EQ(exact, want);
  }
}

struct Malformed {
  const char* name;
  Bytes stream;
  ExplodeStatus status;
  std::string decoded;  // what comes out before the fault
  unsigned cmp_code;    // what EXPLODE returns
};

TEST(Explode, MalformedStreamsFailWithTheirReason) {
  const std::vector<Malformed> cases = {
      {"no_data", {}, ExplodeStatus::truncated, "", CMP_BAD_DATA},
      {"one_header_byte", {0x00}, ExplodeStatus::truncated, "", CMP_BAD_DATA},
      {"header_only", {0x00, 0x04}, ExplodeStatus::truncated, "", CMP_ABORT},
      {"bad_mode",
       {0x02, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F},
       ExplodeStatus::bad_mode,
       "",
       CMP_INVALID_MODE},
      {"bad_dictionary_7",
       {0x00, 0x07, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F},
       ExplodeStatus::bad_dictionary,
       "",
       CMP_INVALID_DICTSIZE},
      {"bad_dictionary_3",
       {0x01, 0x03, 0x01, 0xFF},
       ExplodeStatus::bad_dictionary,
       "",
       CMP_INVALID_DICTSIZE},
      {"both_header_bytes_bad",
       {0x09, 0x09, 0x01, 0xFF},
       ExplodeStatus::bad_mode,
       "",
       CMP_INVALID_MODE},
      {"end_code_cut",
       {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80},
       ExplodeStatus::truncated,
       "AIAIAIAIAIAIA",
       CMP_ABORT},
      {"end_code_half", {0x00, 0x04, 0x01}, ExplodeStatus::truncated, "", CMP_ABORT},
      {"inside_literal", {0x00, 0x04, 0x82}, ExplodeStatus::truncated, "", CMP_ABORT},
      {"distance_before_start",
       {0x00, 0x04, 0x82, 0x08, 0x7D, 0x0A, 0xF8, 0x07},
       ExplodeStatus::bad_data,
       "AB",
       CMP_BAD_DATA},
  };
  for (const Malformed& m : cases) {
    SCOPED_TRACE(m.name);
    Bytes out;
    const codec::ExplodeResult r = codec::explode(m.stream, out);
    EXPECT_EQ(r.status, m.status) << codec::explode_reason(r.status);
    EXPECT_EQ(out, from_string(m.decoded));
    EXPECT_FALSE(r.ok());

    const implode_test::Decoded d = implode_test::decode_in_chunks(m.stream, 1, 2);
    EXPECT_EQ(d.result.status, m.status);
    EXPECT_EQ(d.out, from_string(m.decoded));
  }
}

TEST(Explode, ContrastStreamWithReachableDistanceDecodes) {
  // Same shape as distance_before_start, with D = 2: "AB" + "ABA".
  Bytes out;
  const Bytes stream = codec::implode(from_string("ABABA"), codec::ImplodeMode::binary, 1024);
  const codec::ExplodeResult r = codec::explode(stream, out);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(out, from_string("ABABA"));
}

TEST(Explode, BytesAfterTheEndCodeAreLeftOver) {
  const Bytes stream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F, 0xDE, 0xAD, 0xBE, 0xEF};
  Bytes out;
  const codec::ExplodeResult r = codec::explode(stream, out);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(out, from_string("AIAIAIAIAIAIA"));
  EXPECT_EQ(r.consumed, 8u);

  // Fed in chunks, the consumed counts still stop at the end code, and
  // the stream takes nothing more once done.
  for (std::size_t chunk : {1u, 3u, 5u, 12u}) {
    SCOPED_TRACE(chunk);
    const implode_test::Decoded d = implode_test::decode_in_chunks(stream, chunk, 3);
    EXPECT_TRUE(d.result.ok());
    EXPECT_EQ(d.consumed, 8u);
  }
  Bytes sink;
  codec::ExplodeStream s(implode_test::append_sink, &sink);
  EXPECT_EQ(s.feed(stream).consumed, 8u);
  const codec::ExplodeResult again = s.feed(stream);
  EXPECT_TRUE(again.ok());
  EXPECT_EQ(again.consumed, 0u);
  EXPECT_TRUE(s.finish().ok());
}

TEST(Explode, StreamNeedsInputUntilTheEndCode) {
  const Bytes stream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
  Bytes out;
  codec::ExplodeStream s(implode_test::append_sink, &out);
  const codec::ExplodeResult r = s.feed(std::span(stream).first(7));
  EXPECT_EQ(r.status, ExplodeStatus::need_input);
  EXPECT_EQ(r.consumed, 7u);
  EXPECT_FALSE(s.done());
  // All decodable output is handed over before feed() returns.
  EXPECT_EQ(out, from_string("AIAIAIAIAIAIA"));
  EXPECT_EQ(s.finish().status, ExplodeStatus::truncated);
  EXPECT_EQ(s.feed(std::span(stream).last(1)).status, ExplodeStatus::truncated);
}

TEST(Explode, BoundedOutputStopsAtCapacityWithACorrectPrefix) {
  // Literals, short and long overlapping matches, and runs.
  Bytes input = from_string("abcabcabcabcXabc");
  const Bytes more = implode_test::make_text(3000, 7);
  input.insert(input.end(), more.begin(), more.end());
  input.insert(input.end(), 700, 'z');
  for (auto mode : {codec::ImplodeMode::binary, codec::ImplodeMode::ascii}) {
    const Bytes stream = codec::implode(input, mode, 2048);
    for (std::size_t cap = 0; cap <= input.size(); cap += cap < 40 ? 1 : 97) {
      SCOPED_TRACE(cap);
      // Guard bytes after the buffer must survive.
      Bytes buf(cap + 64, 0xA5);
      const codec::ExplodeResult r = codec::explode(stream, std::span(buf).first(cap));
      ASSERT_EQ(r.status, ExplodeStatus::output_full);
      ASSERT_EQ(r.produced, cap);
      EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<long>(cap), input.begin()));
      EXPECT_TRUE(std::all_of(buf.begin() + static_cast<long>(cap), buf.end(),
                              [](auto c) { return c == 0xA5; }));
    }
    Bytes exact(input.size());
    EXPECT_TRUE(codec::explode(stream, std::span<std::uint8_t>(exact)).ok());
    EXPECT_EQ(exact, input);
  }
}

TEST(Explode, EveryReasonHasText) {
  for (auto s : {ExplodeStatus::ok, ExplodeStatus::need_input, ExplodeStatus::bad_mode,
                 ExplodeStatus::bad_dictionary, ExplodeStatus::bad_data, ExplodeStatus::truncated,
                 ExplodeStatus::output_full}) {
    EXPECT_STRNE(codec::explode_reason(s), "unknown status");
  }
}

// --- EXPLODE with the library's callbacks -----------------------------------
// The callbacks carry no context pointer, so their state is global, as in a
// program that calls the library.

Bytes g_input;
std::size_t g_input_pos;
unsigned g_read_limit;
unsigned g_read_calls;
Bytes g_output;

unsigned read_input(char* buf, unsigned* size) {
  ++g_read_calls;
  const std::size_t n = std::min<std::size_t>({*size, g_read_limit, g_input.size() - g_input_pos});
  if (n > 0) std::memcpy(buf, g_input.data() + g_input_pos, n);
  g_input_pos += n;
  return static_cast<unsigned>(n);
}

void write_output(char* buf, unsigned* size) {
  g_output.insert(g_output.end(), buf, buf + *size);
}

unsigned run_explode(const Bytes& stream, unsigned read_limit) {
  g_input = stream;
  g_input_pos = 0;
  g_read_limit = read_limit;
  g_read_calls = 0;
  g_output.clear();
  std::vector<char> work(EXPLODE_WORK_SIZE);
  return EXPLODE(read_input, write_output, work.data());
}

TEST(Explode, LibraryEntryPullsAndPushesThroughCallbacks) {
  const Bytes input = implode_test::make_text(100000, 3);
  const Bytes stream = codec::implode(input, codec::ImplodeMode::ascii, 4096);
  for (unsigned limit : {1u, 7u, 4096u, 1u << 20}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(run_explode(stream, limit), CMP_NO_ERROR);
    EXPECT_EQ(g_output, input);
  }
  // A small read size means many calls; the stream is not read twice.
  run_explode(stream, 7);
  EXPECT_GE(g_read_calls, stream.size() / 7);
  EXPECT_EQ(g_input_pos, stream.size());
}

TEST(Explode, LibraryEntryReportsMalformedStreams) {
  const std::vector<Malformed> cases = {
      {"no_data", {}, ExplodeStatus::truncated, "", CMP_BAD_DATA},
      {"one_header_byte", {0x00}, ExplodeStatus::truncated, "", CMP_BAD_DATA},
      {"header_only", {0x00, 0x04}, ExplodeStatus::truncated, "", CMP_ABORT},
      {"bad_mode", {0x02, 0x04, 0x01, 0xFF}, ExplodeStatus::bad_mode, "", CMP_INVALID_MODE},
      {"bad_dictionary",
       {0x00, 0x07, 0x01, 0xFF},
       ExplodeStatus::bad_dictionary,
       "",
       CMP_INVALID_DICTSIZE},
      {"end_code_cut",
       {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80},
       ExplodeStatus::truncated,
       "AIAIAIAIAIAIA",
       CMP_ABORT},
      {"distance_before_start",
       {0x00, 0x04, 0x82, 0x08, 0x7D, 0x0A, 0xF8, 0x07},
       ExplodeStatus::bad_data,
       "AB",
       CMP_BAD_DATA},
  };
  for (const Malformed& m : cases) {
    for (unsigned limit : {1u, 4096u}) {
      SCOPED_TRACE(std::string(m.name) + " read limit " + std::to_string(limit));
      EXPECT_EQ(run_explode(m.stream, limit), m.cmp_code);
      EXPECT_EQ(g_output, from_string(m.decoded));
    }
  }
}

TEST(Explode, StreamCanWorkInsideACallersWorkArea) {
  const Bytes input = implode_test::make_random(50000, 9);
  const Bytes stream = codec::implode(input, codec::ImplodeMode::binary, 1024);
  // Guard bytes around the work area must survive.
  Bytes area(codec::ExplodeStream::kWorkSize + 128, 0x5A);
  Bytes out;
  {
    codec::ExplodeStream s(implode_test::append_sink, &out,
                           std::span(area).subspan(64, codec::ExplodeStream::kWorkSize));
    EXPECT_TRUE(s.feed(stream).ok());
  }
  EXPECT_EQ(out, input);
  EXPECT_TRUE(std::all_of(area.begin(), area.begin() + 64, [](auto c) { return c == 0x5A; }));
  EXPECT_TRUE(std::all_of(area.end() - 64, area.end(), [](auto c) { return c == 0x5A; }));
}

}  // namespace
