// Streams written at test time by StormLib's compressor (SCompImplode and
// its copy of the library's implode()) in both literal modes and every
// dictionary size decode exactly with ours; on malformed streams both
// decoders agree where StormLib reports an error.
#include <gtest/gtest.h>

#include "codec/explode.h"
#include "tests/codec/implode_test_support.h"

namespace {

using codec::ExplodeStatus;
using implode_test::Bytes;
using implode_test::Input;

std::vector<Input> inputs() {
  Bytes runs(5000, 0);
  runs.insert(runs.end(), {'x', 'y', 'z'});
  for (int i = 0; i < 1000; ++i) runs.insert(runs.end(), {'a', 'b'});
  const Bytes block = implode_test::make_random(700, 5);
  runs.insert(runs.end(), block.begin(), block.end());
  runs.push_back('Q');
  runs.insert(runs.end(), block.begin(), block.end());
  runs.insert(runs.end(), 519, 0xFF);

  Bytes all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  const Bytes tail = implode_test::make_text(300, 8);
  all_bytes.insert(all_bytes.end(), tail.begin(), tail.end());

  return {
      {"one_byte", {'A'}},
      {"abXab", implode_test::from_string("abXab")},
      {"all_bytes_and_text", all_bytes},
      {"text_1535", implode_test::make_text(1535, 1)},
      {"text_3072", implode_test::make_text(3072, 2)},
      {"text_200k", implode_test::make_text(200 * 1024, 3)},
      {"random_5k", implode_test::make_random(5000, 4)},
      {"runs", runs},
      {"zeros_64k", Bytes(65536, 0)},
  };
}

TEST(ExplodeStormLib, PklibImplodeStreamsInEveryModeAndDictionaryDecode) {
  SKIP_WITHOUT_STORMLIB();
#if KIT_HAVE_STORMLIB
  for (const Input& in : inputs()) {
    for (unsigned type : {0u, 1u}) {
      for (unsigned dict : {1024u, 2048u, 4096u}) {
        SCOPED_TRACE(std::string(in.name) + " type " + std::to_string(type) + " dict " +
                     std::to_string(dict));
        const Bytes stream = implode_test::storm_pk_implode(in.data, type, dict);
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(stream[0], type);
        EXPECT_EQ(64u << stream[1], dict);

        Bytes out;
        const codec::ExplodeResult r = codec::explode(stream, out);
        EXPECT_EQ(r.status, ExplodeStatus::ok) << codec::explode_reason(r.status);
        EXPECT_TRUE(out == in.data);
        EXPECT_EQ(r.consumed, stream.size());

        const implode_test::Decoded d = implode_test::decode_in_chunks(stream, 300, dict + type);
        EXPECT_TRUE(d.result.ok());
        EXPECT_TRUE(d.out == in.data);
      }
    }
  }
#endif
}

TEST(ExplodeStormLib, SCompImplodeStreamsDecode) {
  SKIP_WITHOUT_STORMLIB();
#if KIT_HAVE_STORMLIB
  for (const Input& in : inputs()) {
    SCOPED_TRACE(in.name);
    const Bytes stream = implode_test::storm_api_implode(in.data);
    if (stream.size() >= in.data.size()) continue;  // StormLib stored it raw
    Bytes out;
    const codec::ExplodeResult r = codec::explode(stream, out);
    EXPECT_EQ(r.status, ExplodeStatus::ok) << codec::explode_reason(r.status);
    EXPECT_TRUE(out == in.data);
  }
#endif
}

// Where StormLib's decoder reports a fault, ours reports one too; ours also
// refuses what StormLib lets through (a distance before the start).
TEST(ExplodeStormLib, BothDecodersFailOnDamagedHeadersAndCutStreams) {
  SKIP_WITHOUT_STORMLIB();
#if KIT_HAVE_STORMLIB
  const Bytes data = implode_test::make_text(4000, 12);
  const Bytes good = implode_test::storm_pk_implode(data, 1, 2048);
  struct Case {
    const char* name;
    Bytes stream;
    unsigned storm_rc;
    ExplodeStatus ours;
  };
  Bytes bad_mode = good;
  bad_mode[0] = 7;
  Bytes bad_dict = good;
  bad_dict[1] = 3;
  const Bytes cut(good.begin(), good.end() - 1);
  const std::vector<Case> cases = {
      {"bad_mode", bad_mode, 2, ExplodeStatus::bad_mode},
      {"bad_dictionary", bad_dict, 1, ExplodeStatus::bad_dictionary},
      {"cut_last_byte", cut, 4, ExplodeStatus::truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes storm_out;
    EXPECT_EQ(implode_test::storm_pk_explode(c.stream, storm_out), c.storm_rc);
    Bytes out;
    EXPECT_EQ(codec::explode(c.stream, out).status, c.ours);
    // Both hand out the same correct bytes before the fault.
    EXPECT_TRUE(out == storm_out);
  }

  const Bytes too_far = {0x00, 0x04, 0x82, 0x08, 0x7D, 0x0A, 0xF8, 0x07};
  Bytes storm_out;
  EXPECT_EQ(implode_test::storm_pk_explode(too_far, storm_out), 0u);
  EXPECT_EQ(storm_out, (Bytes{'A', 'B', 0, 0, 0}));
  Bytes out;
  EXPECT_EQ(codec::explode(too_far, out).status, ExplodeStatus::bad_data);
  EXPECT_EQ(out, (Bytes{'A', 'B'}));
#endif
}

}  // namespace
