// Our encoder: its streams decode exactly with our decoder and with
// StormLib's (SCompExplode and its copy of the library's explode()), in both
// literal modes and every dictionary size, and it compresses what should
// compress.
#include <gtest/gtest.h>

#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/implode_codes.h"
#include "tests/codec/implode_test_support.h"

namespace {

using codec::ImplodeMode;
using implode_test::Bytes;
using implode_test::Input;

std::vector<Input> inputs() {
  Bytes mixed = implode_test::make_text(3000, 21);
  const Bytes noise = implode_test::make_random(3000, 22);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 2000, 0x20);
  mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 2500);

  Bytes stripes;  // a 320-wide picture of horizontal bands
  for (int y = 0; y < 200; ++y)
    stripes.insert(stripes.end(), 320, static_cast<std::uint8_t>(y / 10));

  Bytes periods;  // runs with every short period
  for (unsigned period = 1; period <= 20; ++period) {
    for (unsigned i = 0; i < 600; ++i)
      periods.push_back(static_cast<std::uint8_t>('a' + i % period));
  }

  return {
      {"empty", {}},
      {"one_byte", {'A'}},
      {"two_bytes", {'A', 'A'}},
      {"three_same", {'x', 'x', 'x'}},
      {"run_100k", Bytes(100000, 0x42)},
      {"text_5k", implode_test::make_text(5000, 23)},
      {"text_200k", implode_test::make_text(200 * 1024, 24)},
      {"random_4k", implode_test::make_random(4096, 25)},
      {"random_200k", implode_test::make_random(200 * 1024, 26)},
      {"mixed", mixed},
      {"stripes_64000", stripes},
      {"periods", periods},
  };
}

constexpr ImplodeMode kModes[] = {ImplodeMode::binary, ImplodeMode::ascii};
constexpr unsigned kDicts[] = {1024, 2048, 4096};

std::string label(const Input& in, ImplodeMode mode, unsigned dict) {
  return std::string(in.name) + (mode == ImplodeMode::binary ? " binary " : " ascii ") +
         std::to_string(dict);
}

TEST(ImplodeRoundTrip, OurDecoderRestoresEveryInput) {
  for (const Input& in : inputs()) {
    for (ImplodeMode mode : kModes) {
      for (unsigned dict : kDicts) {
        SCOPED_TRACE(label(in, mode, dict));
        const Bytes stream = codec::implode(in.data, mode, dict);
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(stream[0], static_cast<std::uint8_t>(mode));
        EXPECT_EQ(64u << stream[1], dict);

        Bytes out;
        const codec::ExplodeResult r = codec::explode(stream, out);
        EXPECT_EQ(r.status, codec::ExplodeStatus::ok) << codec::explode_reason(r.status);
        EXPECT_TRUE(out == in.data);
        EXPECT_EQ(r.consumed, stream.size()) << "padding or stray bytes after the end code";

        const implode_test::Decoded d = implode_test::decode_in_chunks(stream, 64, dict);
        EXPECT_TRUE(d.result.ok());
        EXPECT_TRUE(d.out == in.data);
      }
    }
  }
}

TEST(ImplodeRoundTrip, StormLibDecodesOurStreams) {
  SKIP_WITHOUT_STORMLIB();
#if KIT_HAVE_STORMLIB
  for (const Input& in : inputs()) {
    for (ImplodeMode mode : kModes) {
      for (unsigned dict : kDicts) {
        SCOPED_TRACE(label(in, mode, dict));
        const Bytes stream = codec::implode(in.data, mode, dict);
        if (stream.size() <= 4) {
          // StormLib refuses any input of 4 bytes or less, even the
          // valid stream of empty output its own compressor writes.
          EXPECT_TRUE(in.data.empty());
          continue;
        }
        Bytes out;
        EXPECT_EQ(implode_test::storm_pk_explode(stream, out), 0u);
        EXPECT_TRUE(out == in.data);

        // SCompExplode wants room for at least the stream and copies
        // the input when the room equals the stream's size.
        const std::size_t capacity = std::max(in.data.size(), stream.size()) + 1;
        Bytes api_out;
        EXPECT_TRUE(implode_test::storm_api_explode(stream, capacity, api_out));
        EXPECT_TRUE(api_out == in.data);
      }
    }
  }
#endif
}

TEST(ImplodeRoundTrip, NeverWorseThanAllLiterals) {
  for (const Input& in : inputs()) {
    for (ImplodeMode mode : kModes) {
      for (unsigned dict : kDicts) {
        SCOPED_TRACE(label(in, mode, dict));
        std::size_t literal_bits = 0;
        for (std::uint8_t c : in.data) {
          literal_bits += 1 + (mode == ImplodeMode::binary ? 8 : codec::dcl::kLiteralCodes[c].len);
        }
        const std::size_t bound = 2 + (literal_bits + 16 + 7) / 8;
        EXPECT_LE(codec::implode(in.data, mode, dict).size(), bound);
      }
    }
  }
}

TEST(ImplodeRoundTrip, CompressesWhatShouldCompress) {
  // Long runs: about 22 bits per 518 bytes.
  EXPECT_LT(codec::implode(Bytes(100000, 0), ImplodeMode::binary, 4096).size(), 700u);
  // Text is smaller in ASCII mode than in binary mode.
  const Bytes text = implode_test::make_text(50000, 31);
  const std::size_t ascii = codec::implode(text, ImplodeMode::ascii, 4096).size();
  const std::size_t binary = codec::implode(text, ImplodeMode::binary, 4096).size();
  EXPECT_LT(ascii, binary);
  EXPECT_LT(binary, text.size() / 2);
  // A larger dictionary finds more on text with long-range repeats.
  EXPECT_LT(binary, codec::implode(text, ImplodeMode::binary, 1024).size());
}

TEST(ImplodeRoundTrip, MatchesReachExactlyTheDictionarySize) {
  for (unsigned dict : kDicts) {
    SCOPED_TRACE(dict);
    // A random block repeated right after itself is one long match at
    // distance = block size: found when the block fits the dictionary.
    for (unsigned block : {dict, dict + 1}) {
      Bytes data = implode_test::make_random(block, dict);
      data.insert(data.end(), data.begin(), data.end());
      const Bytes stream = codec::implode(data, ImplodeMode::binary, dict);
      Bytes out;
      ASSERT_TRUE(codec::explode(stream, out).ok());
      ASSERT_TRUE(out == data);
      const std::size_t literals_only = 2 + (9 * data.size() + 16 + 7) / 8;
      if (block == dict) {
        EXPECT_LT(stream.size(), literals_only * 6 / 10);
      } else {
        EXPECT_GT(stream.size(), literals_only * 9 / 10);
      }
    }
  }
}

}  // namespace
