// The decoder on implode streams written by other programs (the shared
// samples): StormLib's compressor in every mode and dictionary, streams from
// other projects' test sets, hand-built edge streams and malformed ones.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "codec/explode.h"
#include "tests/codec/implode_test_support.h"

namespace {

namespace fs = std::filesystem;
using codec::ExplodeStatus;
using implode_test::Bytes;
using implode_test::read_file;
using implode_test::samples_dir;

struct Pair {
  fs::path stream;
  fs::path original;
};

// Every stream in the samples with the file it must decode to.
std::vector<Pair> sample_pairs() {
  std::vector<Pair> pairs;
  const fs::path root = samples_dir();
  // compressed/NAME.VARIANT.imp -> inputs/NAME
  for (const auto& e : fs::directory_iterator(root / "compressed")) {
    const std::string name = e.path().filename().string();
    const std::string base = name.substr(0, name.rfind('.', name.size() - 5));
    pairs.push_back({e.path(), root / "inputs" / base});
  }
  // stormlib/api_NAME.imp, stormlib/raw_MODE_DICT_NAME.imp -> stormlib/inputs/NAME
  for (const auto& e : fs::directory_iterator(root / "stormlib")) {
    if (!e.is_regular_file() || e.path().extension() != ".imp") continue;
    std::string name = e.path().stem().string();
    if (name.starts_with("api_")) {
      name.erase(0, 4);
    } else if (name.starts_with("raw_")) {
      name.erase(0, name.find('_', name.find('_', 4) + 1) + 1);  // raw_MODE_DICT_
    } else {
      continue;
    }
    pairs.push_back({e.path(), root / "stormlib" / "inputs" / name});
  }
  // crafted/X.imp -> crafted/X.out
  for (const auto& e : fs::directory_iterator(root / "crafted")) {
    if (e.path().extension() == ".imp") {
      pairs.push_back({e.path(), fs::path(e.path()).replace_extension(".out")});
    }
  }
  const fs::path ref = root / "reference";
  pairs.push_back({ref / "agrif_explode_undhr.z", ref / "agrif_explode_undhr.md"});
  pairs.push_back({ref / "zlib_blast_test.pk", ref / "zlib_blast_test.txt"});
  for (const char* n : {"binary", "large", "medium", "small"}) {
    pairs.push_back({ref / (std::string("nodepkware_") + n),
                     ref / (std::string("nodepkware_") + n + ".unpacked")});
  }
  pairs.push_back({ref / "nodepkware_large.ascii", ref / "nodepkware_large.unpacked"});
  return pairs;
}

TEST(ExplodeSamples, EveryStreamDecodesToItsOriginal) {
  SKIP_WITHOUT_IMPLODE_SAMPLES();
  const std::vector<Pair> pairs = sample_pairs();
  ASSERT_GE(pairs.size(), 170u) << "sample set looks incomplete";
  std::uint32_t seed = 1;
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.stream.string());
    const Bytes stream = read_file(p.stream);
    const Bytes want = read_file(p.original);

    Bytes out;
    const codec::ExplodeResult r = codec::explode(stream, out);
    EXPECT_EQ(r.status, ExplodeStatus::ok) << codec::explode_reason(r.status);
    EXPECT_TRUE(out == want) << "decoded " << out.size() << " bytes, want " << want.size();
    EXPECT_EQ(r.consumed, stream.size()) << "unused bytes after the end code";

    Bytes exact(want.size());
    EXPECT_TRUE(codec::explode(stream, std::span<std::uint8_t>(exact)).ok());
    EXPECT_TRUE(exact == want);

    const implode_test::Decoded d = implode_test::decode_in_chunks(stream, 1000, seed++);
    EXPECT_EQ(d.result.status, ExplodeStatus::ok);
    EXPECT_TRUE(d.out == want);
    EXPECT_EQ(d.consumed, stream.size());
  }
}

TEST(ExplodeSamples, HeaderMatchesTheVariantInTheName) {
  SKIP_WITHOUT_IMPLODE_SAMPLES();
  const std::map<std::string, std::pair<int, int>> variants = {
      {"ascii-1024", {1, 4}}, {"ascii-2048", {1, 5}}, {"ascii-4096", {1, 6}},
      {"bin-1024", {0, 4}},   {"bin-2048", {0, 5}},   {"bin-4096", {0, 6}},
  };
  for (const auto& e : fs::directory_iterator(samples_dir() / "compressed")) {
    const std::string name = e.path().stem().string();  // NAME.VARIANT
    const auto v = variants.find(name.substr(name.rfind('.') + 1));
    if (v == variants.end()) continue;
    const Bytes stream = read_file(e.path());
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream[0], v->second.first) << e.path();
    EXPECT_EQ(stream[1], v->second.second) << e.path();
  }
}

TEST(ExplodeSamples, MalformedStreamsGetTheirVerdict) {
  SKIP_WITHOUT_IMPLODE_SAMPLES();
  struct Verdict {
    const char* file;
    ExplodeStatus status;
    std::string decoded;
    std::size_t consumed;  // checked for valid streams
  };
  const std::vector<Verdict> verdicts = {
      {"bad_dict_03.imp", ExplodeStatus::bad_dictionary, "", 0},
      {"bad_dict_07.imp", ExplodeStatus::bad_dictionary, "", 0},
      {"bad_mode_02.imp", ExplodeStatus::bad_mode, "", 0},
      {"distance_ok_contrast.imp", ExplodeStatus::ok, "ABABA", 8},
      {"distance_too_far.imp", ExplodeStatus::bad_data, "AB", 0},
      {"no_data.imp", ExplodeStatus::truncated, "", 0},
      {"trailing_garbage.imp", ExplodeStatus::ok, "AIAIAIAIAIAIA", 8},
      {"truncated_header_only.imp", ExplodeStatus::truncated, "", 0},
      {"truncated_last_byte.imp", ExplodeStatus::truncated, "AIAIAIAIAIAIA", 0},
      {"truncated_one_byte.imp", ExplodeStatus::truncated, "", 0},
  };
  for (const Verdict& v : verdicts) {
    SCOPED_TRACE(v.file);
    const Bytes stream = read_file(samples_dir() / "malformed" / v.file);
    Bytes out;
    const codec::ExplodeResult r = codec::explode(stream, out);
    EXPECT_EQ(r.status, v.status) << codec::explode_reason(r.status);
    EXPECT_EQ(out, implode_test::from_string(v.decoded));
    if (v.status == ExplodeStatus::ok) {
      EXPECT_EQ(r.consumed, v.consumed);
    }
    const implode_test::Decoded d = implode_test::decode_in_chunks(stream, 3, 5);
    EXPECT_EQ(d.result.status, v.status);
    EXPECT_EQ(d.out, implode_test::from_string(v.decoded));
  }
}

// A cut stream is a failure with a correct prefix, wherever the cut falls.
TEST(ExplodeSamples, TruncatedStreamsFailWithACorrectPrefix) {
  SKIP_WITHOUT_IMPLODE_SAMPLES();
  for (const Pair& p : sample_pairs()) {
    const Bytes stream = read_file(p.stream);
    const Bytes want = read_file(p.original);
    // Every cut of the small streams; of the others, cuts near the start
    // and in the last bytes (the end code).
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      if (stream.size() <= 300 || (cut < 4000 && cut % 97 == 0) || cut + 2 >= stream.size())
        cuts.push_back(cut);
    }
    for (std::size_t cut : cuts) {
      SCOPED_TRACE(p.stream.string() + " cut at " + std::to_string(cut));
      Bytes out;
      const codec::ExplodeResult r = codec::explode(std::span(stream).first(cut), out);
      ASSERT_EQ(r.status, ExplodeStatus::truncated) << codec::explode_reason(r.status);
      ASSERT_LE(out.size(), want.size());
      ASSERT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
    }
  }
}

// Damaged streams end in some status, but never write outside the output
// buffer and never take longer than the format allows.
TEST(ExplodeSamples, CorruptedStreamsStayInsideTheirBuffers) {
  SKIP_WITHOUT_IMPLODE_SAMPLES();
  std::mt19937 rng(42);
  for (const Pair& p : sample_pairs()) {
    const Bytes original = read_file(p.stream);
    const Bytes want = read_file(p.original);
    if (original.size() > 20000) continue;
    for (int trial = 0; trial < 20; ++trial) {
      Bytes stream = original;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips && !stream.empty(); ++f) {
        stream[rng() % stream.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      }
      SCOPED_TRACE(p.stream.string() + " trial " + std::to_string(trial));
      Bytes out;
      const codec::ExplodeResult r = codec::explode(stream, out);
      ASSERT_NE(r.status, ExplodeStatus::need_input);
      ASSERT_NE(r.status, ExplodeStatus::output_full);
      ASSERT_EQ(r.produced, out.size());
      // The densest token, a 518-byte match, takes 22 bits.
      ASSERT_LE(out.size(), stream.size() * 8 * 518 / 22 + 518);

      const std::size_t cap = want.size();
      Bytes buf(cap + 32, 0xC3);
      const codec::ExplodeResult b = codec::explode(stream, std::span(buf).first(cap));
      ASSERT_LE(b.produced, cap);
      ASSERT_TRUE(std::all_of(buf.begin() + static_cast<long>(cap), buf.end(),
                              [](auto c) { return c == 0xC3; }));
      if (b.status != ExplodeStatus::output_full) {
        ASSERT_EQ(b.status, r.status);
        ASSERT_TRUE(std::equal(out.begin(), out.end(), buf.begin()));
      }
    }
  }
}

}  // namespace
