#include "host/frontend/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace host::cp437 {
namespace {

TEST(Cp437, GlyphsOfKnownBytes) {
  struct Case {
    std::uint8_t byte;
    char32_t cp;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, U' ', " "},           {0x01, U'\u263A', "\u263A"}, {0x41, U'A', "A"},
      {0x7F, U'\u2302', "\u2302"}, {0x82, U'\u00E9', "\u00E9"}, {0xB0, U'\u2591', "\u2591"},
      {0xB3, U'\u2502', "\u2502"}, {0xC4, U'\u2500', "\u2500"}, {0xC9, U'\u2554', "\u2554"},
      {0xCD, U'\u2550', "\u2550"}, {0xDB, U'\u2588', "\u2588"}, {0xE1, U'\u00DF', "\u00DF"},
      {0xFE, U'\u25A0', "\u25A0"}, {0xFF, U'\u00A0', "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_unicode(c.byte), c.cp) << int(c.byte);
    EXPECT_EQ(to_utf8(c.byte), c.utf8) << int(c.byte);
  }
}

TEST(Cp437, EveryByteExceptNulRoundTrips) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second)
        << "two bytes show U+" << std::hex << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(from_unicode(cp), b) << b;
    char32_t decoded = 0;
    const std::string utf8 = to_utf8(static_cast<std::uint8_t>(b));
    EXPECT_EQ(decode_utf8(utf8, decoded), utf8.size());
    EXPECT_EQ(decoded, cp);
  }
  EXPECT_EQ(from_unicode(U' '), 0x20);
  EXPECT_EQ(from_unicode(U'\u20AC'), -1);  // the euro sign is not in the set
  EXPECT_EQ(from_unicode(U'\U0001F600'), -1);
}

TEST(Cp437, AsciiStandInsForBoxesAndLetters) {
  for (std::uint8_t b : {0xB3, 0xBA}) EXPECT_EQ(to_ascii(b), '|') << int(b);
  for (std::uint8_t b : {0xC4, 0xCD}) EXPECT_EQ(to_ascii(b), '-') << int(b);
  for (std::uint8_t b : {0xC9, 0xBB, 0xC8, 0xBC, 0xDA, 0xBF, 0xC0, 0xD9, 0xC5, 0xCE, 0xCC, 0xB9}) {
    EXPECT_EQ(to_ascii(b), '+') << int(b);
  }
  EXPECT_EQ(to_ascii(0xB1), '#');
  EXPECT_EQ(to_ascii(0x82), 'e');
  EXPECT_EQ(to_ascii('A'), 'A');
  EXPECT_EQ(to_ascii(0x00), ' ');
  for (int b = 0; b < 256; ++b) {
    const char c = to_ascii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
  }
}

TEST(Cp437, DecodeUtf8HandlesBrokenInput) {
  char32_t cp = 0;
  EXPECT_EQ(decode_utf8("", cp), 0u);
  EXPECT_EQ(decode_utf8("\xC3", cp), 0u);  // incomplete: wait for more
  EXPECT_EQ(decode_utf8("\xE2\x95", cp), 0u);
  EXPECT_EQ(decode_utf8("\xFF"
                        "A",
                        cp),
            1u);
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(decode_utf8("\xC3"
                        "A",
                        cp),
            1u);  // a lead byte without its continuation
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(decode_utf8("\xE0\x80\x80", cp), 1u);  // overlong
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(decode_utf8("\xED\xA0\x80", cp), 1u);  // a surrogate
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80", cp), 4u);
  EXPECT_EQ(cp, 0x1F600u);
}

}  // namespace
}  // namespace host::cp437
