// The fixed code tables of the PKWARE DCL implode format, shared by the
// encoder (codec/implode) and the decoder (codec/explode).
//
// The tables are never sent in a stream. Each is a complete prefix code given
// here by its list of code lengths; the codes follow from the lengths by the
// format's rule (entries ordered by length, then by index; the first code is
// all ones, each next one is the previous minus one, widened with one-bits
// when the length grows). `Code::bits` holds a code in transmission order:
// the first bit sent is bit 0, so it can be written to and matched against an
// LSB-first bit accumulator directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace codec::dcl {

inline constexpr std::uint8_t kModeBinary = 0;  // literals sent as 8 raw bits
inline constexpr std::uint8_t kModeAscii = 1;   // literals sent with the literal code

inline constexpr unsigned kMinDictBits = 4;  // header byte 1: 4, 5 or 6
inline constexpr unsigned kMaxDictBits = 6;
inline constexpr unsigned kMaxDistance = 4096;  // largest distance of any dictionary

inline constexpr unsigned kMinMatch = 2;
inline constexpr unsigned kMaxMatch = 518;
inline constexpr unsigned kEndOfStream = 519;      // the length that ends the stream
inline constexpr unsigned kMaxDistanceLen2 = 256;  // length-2 matches carry 2 low bits
inline constexpr unsigned kMaxTokenBits = 30;      // 1 + 7 + 8 + 8 + 6

// Dictionary size for header byte k (4, 5 or 6).
constexpr unsigned dict_size(unsigned k) {
  return 64u << k;
}

// Table 1: match length rows.
inline constexpr std::uint8_t kLengthCodeLen[16] = {3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::uint16_t kLengthBase[16] = {2,  3,  4,  5,  6,  7,  8,   9,
                                                  10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Table 2: distance high parts 0..63.
inline constexpr std::uint8_t kDistCodeLen[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,              // 0..21
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  // 22..47
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,                                // 48..63
};

// Table 3: literal bytes in ASCII mode.
inline constexpr std::uint8_t kLiteralCodeLen[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,
    8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,
    8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

struct Code {
  std::uint16_t bits = 0;  // transmission order, first bit sent = bit 0
  std::uint8_t len = 0;
};

template <std::size_t N>
constexpr std::array<Code, N> make_codes(const std::uint8_t (&lens)[N]) {
  std::array<Code, N> codes{};
  unsigned code = 0;  // first bit sent = most significant bit
  unsigned prev_len = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (std::size_t i = 0; i < N; ++i) {
      if (lens[i] != len) continue;
      if (prev_len == 0) {
        code = (1u << len) - 1;
      } else {
        code = ((code - 1) << (len - prev_len)) | ((1u << (len - prev_len)) - 1);
      }
      prev_len = len;
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      codes[i] = Code{static_cast<std::uint16_t>(reversed), static_cast<std::uint8_t>(len)};
    }
  }
  return codes;
}

inline constexpr std::array<Code, 16> kLengthCodes = make_codes(kLengthCodeLen);
inline constexpr std::array<Code, 64> kDistCodes = make_codes(kDistCodeLen);
inline constexpr std::array<Code, 256> kLiteralCodes = make_codes(kLiteralCodeLen);

// Every length list must describe a complete prefix code (Kraft sum 1).
template <std::size_t N>
constexpr bool is_complete(const std::uint8_t (&lens)[N]) {
  unsigned long sum = 0;  // in units of 2^-16
  for (std::size_t i = 0; i < N; ++i) {
    if (lens[i] == 0 || lens[i] > 16) return false;
    sum += 1ul << (16 - lens[i]);
  }
  return sum == 1ul << 16;
}
static_assert(is_complete(kLengthCodeLen));
static_assert(is_complete(kDistCodeLen));
static_assert(is_complete(kLiteralCodeLen));

// Spot checks against the format's own tables.
static_assert(kLengthCodes[1].bits == 0b11 && kLengthCodes[1].len == 2);     // L1 `11`
static_assert(kLengthCodes[0].bits == 0b101 && kLengthCodes[0].len == 3);    // L0 `101`
static_assert(kLengthCodes[8].bits == 0b00100 && kLengthCodes[8].len == 5);  // L8 `00100`
static_assert(kLengthCodes[15].bits == 0 && kLengthCodes[15].len == 7);      // L15 `0000000`
static_assert(kDistCodes[1].bits == 0b1101 && kDistCodes[1].len == 4);       // 1 `1011`
static_assert(kDistCodes[22].bits == 0b1000010 && kDistCodes[22].len == 7);  // 22 `0100001`
static_assert(kDistCodes[63].bits == 0 && kDistCodes[63].len == 8);          // 63 `00000000`
static_assert(kLiteralCodes[' '].bits == 0b1111 && kLiteralCodes[' '].len == 4);
static_assert(kLiteralCodes['A'].bits == 0b110001 && kLiteralCodes['A'].len == 6);  // `100011`
static_assert(kLiteralCodes[0xFF].bits == 0 && kLiteralCodes[0xFF].len == 13);

// The row of Table 1 that holds match length `len` (2..518).
constexpr unsigned length_row(unsigned len) {
  unsigned row = 15;
  while (row > 0 && kLengthBase[row] > len) --row;
  return row;
}

}  // namespace codec::dcl
