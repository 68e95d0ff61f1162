// Smoke test over the fuzz target's seed corpus: every seed decodes to the
// same result whole, in one-byte chunks and into a bounded buffer, and the
// seeds that are valid streams decode without error.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "codec/explode.h"
#include "tests/codec/implode_test_support.h"

namespace {

using codec::ExplodeStatus;
using implode_test::Bytes;

TEST(ExplodeCorpus, SeedsDecodeAlikeEveryWay) {
  const std::filesystem::path dir =
      std::filesystem::path(KIT_SOURCE_DIR) / "fuzz" / "corpus" / "explode";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  const std::map<std::string, ExplodeStatus> faulty = {
      {"distance_before_start", ExplodeStatus::bad_data},
      {"end_code_cut", ExplodeStatus::truncated},
  };
  int seeds = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const Bytes stream = implode_test::read_file(e.path());
    const auto f = faulty.find(name);
    const ExplodeStatus want = f == faulty.end() ? ExplodeStatus::ok : f->second;

    Bytes whole;
    const codec::ExplodeResult r = codec::explode(stream, whole);
    EXPECT_EQ(r.status, want) << codec::explode_reason(r.status);

    const implode_test::Decoded d = implode_test::decode_in_chunks(stream, 1, 0);
    EXPECT_EQ(d.result.status, want);
    EXPECT_TRUE(d.out == whole);

    Bytes bounded(whole.size());
    const codec::ExplodeResult b = codec::explode(stream, std::span(bounded));
    EXPECT_EQ(b.status, want);
    EXPECT_TRUE(bounded == whole);
    ++seeds;
  }
  EXPECT_GE(seeds, 10);
}

}  // namespace
