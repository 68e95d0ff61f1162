// The decoder's output limit: a small stream that expands far beyond what
// its reader can hold (a decompression bomb) is cut off at the limit, having
// written no more than that and read no further input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"
#include "tests/codec/implode_test_support.h"

namespace {

using codec::ExplodeStatus;
using codec::ExplodeStream;
using implode_test::Bytes;

// 4 MiB of zeros packs into a few kilobytes.
const Bytes& bomb_output() {
  static const Bytes zeros(4u << 20, 0);
  return zeros;
}
const Bytes& bomb() {
  static const Bytes packed = codec::implode(bomb_output(), codec::ImplodeMode::binary, 4096);
  return packed;
}

struct Counted {
  Bytes bytes;
  std::size_t calls = 0;
};
void count_sink(void* context, const std::uint8_t* data, std::size_t size) {
  auto* c = static_cast<Counted*>(context);
  c->bytes.insert(c->bytes.end(), data, data + size);
  ++c->calls;
}

TEST(ExplodeLimit, ABombStopsAtTheLimitWithAnError) {
  ASSERT_LT(bomb().size() * 100, bomb_output().size()) << "not much of a bomb";
  const Bytes text = implode_test::make_text(300000, 11);
  const Bytes text_stream = codec::implode(text, codec::ImplodeMode::ascii, 2048);
  struct Source {
    const char* name;
    const Bytes& stream;
    const Bytes& expanded;
  };
  const Source sources[] = {{"zeros", bomb(), bomb_output()}, {"text", text_stream, text}};
  const std::size_t limits[] = {0,
                                1,
                                517,
                                64768,
                                ExplodeStream::kBlock - 1,
                                ExplodeStream::kBlock,
                                ExplodeStream::kBlock + 1,
                                3 * ExplodeStream::kBlock + 5};
  for (const Source& s : sources) {
    for (std::size_t limit : limits) {
      for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}, s.stream.size()}) {
        SCOPED_TRACE(testing::Message() << s.name << " limit " << limit << " chunk " << chunk);
        Counted out;
        ExplodeStream stream(count_sink, &out);
        stream.limit_output(limit);
        codec::ExplodeResult r;
        std::size_t fed = 0;
        std::size_t consumed = 0;
        while (fed < s.stream.size() && !stream.done()) {
          const std::size_t n = std::min(chunk, s.stream.size() - fed);
          r = stream.feed(std::span(s.stream).subspan(fed, n));
          consumed += r.consumed;
          fed += n;
        }
        EXPECT_EQ(r.status, ExplodeStatus::output_full);
        EXPECT_EQ(r.produced, limit);
        ASSERT_EQ(out.bytes.size(), limit);
        EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), s.expanded.begin()));
        // The input after the point where the limit fell is not decoded.
        EXPECT_LT(consumed, s.stream.size() / 2);
        EXPECT_EQ(stream.feed(std::span(s.stream).subspan(fed)).status, ExplodeStatus::output_full);
        EXPECT_EQ(stream.finish().status, ExplodeStatus::output_full);
        EXPECT_EQ(out.bytes.size(), limit);
      }
    }
  }
}

TEST(ExplodeLimit, AStreamWithinTheLimitDecodesWhole) {
  for (std::size_t slack : {0u, 1u, 1000u}) {
    Counted out;
    ExplodeStream stream(count_sink, &out);
    stream.limit_output(bomb_output().size() + slack);
    const codec::ExplodeResult r = stream.feed(bomb());
    EXPECT_EQ(r.status, ExplodeStatus::ok) << slack;
    EXPECT_EQ(out.bytes, bomb_output()) << slack;
  }
}

// The library entry: the limit bounds the bytes written, the read callback
// is not asked for the rest of the file.
std::size_t g_read_at;
std::size_t g_written;
unsigned read_bomb(char* buf, unsigned* size) {
  const std::size_t n = std::min<std::size_t>(*size, bomb().size() - g_read_at);
  std::memcpy(buf, bomb().data() + g_read_at, n);
  g_read_at += n;
  return static_cast<unsigned>(n);
}
void count_written(char*, unsigned* size) {
  g_written += *size;
}

TEST(ExplodeLimit, TheLibraryEntryStopsWritingAndReadingAtTheLimit) {
  for (std::size_t limit : {std::size_t{0}, std::size_t{64768}, std::size_t{1} << 20}) {
    g_read_at = 0;
    g_written = 0;
    std::vector<char> work(EXPLODE_WORK_SIZE);
    EXPECT_EQ(EXPLODE(read_bomb, count_written, work.data(), limit), CMP_OUTPUT_LIMIT) << limit;
    EXPECT_EQ(g_written, limit);
    EXPECT_LT(g_read_at, bomb().size()) << limit;
  }
  g_read_at = 0;
  g_written = 0;
  std::vector<char> work(EXPLODE_WORK_SIZE);
  EXPECT_EQ(EXPLODE(read_bomb, count_written, work.data()), CMP_NO_ERROR);
  EXPECT_EQ(g_written, bomb_output().size());
}

}  // namespace
