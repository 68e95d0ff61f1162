#include "codec/implode.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "codec/implode_codes.h"

namespace codec {
namespace {

using namespace dcl;

// LSB-first bit writer: the first bit written is bit 0 of the first byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::uint32_t value, unsigned n) {
    acc_ |= std::uint64_t{value} << count_;
    count_ += n;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes the bits still held, zero-padded to a whole byte.
  void flush() {
    while (count_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned count_ = 0;
};

struct Match {
  unsigned length = 0;
  unsigned distance = 0;
};

class Encoder {
 public:
  Encoder(std::span<const std::uint8_t> in, ImplodeMode mode, unsigned dict_bits,
          std::vector<std::uint8_t>& out)
      : in_(in),
        mode_(mode),
        dict_bits_(dict_bits),
        dict_size_(dict_size(dict_bits)),
        bits_(out),
        // Tables grow with the input up to their full size, so small
        // inputs do not pay for clearing large ones.
        hash_bits_(table_bits(in.size(), kMaxHashBits)),
        pair_bits_(table_bits(in.size(), 16)),
        head_(new std::int32_t[std::size_t{1} << hash_bits_]),
        prev_(new std::int32_t[kRing]),
        last_pair_(new std::int32_t[std::size_t{1} << pair_bits_]) {
    std::fill_n(head_.get(), std::size_t{1} << hash_bits_, -1);
    std::fill_n(last_pair_.get(), std::size_t{1} << pair_bits_, -1);
    for (unsigned c = 0; c < 256; ++c) {
      literal_cost_[c] = 1 + (mode == ImplodeMode::binary ? 8u : kLiteralCodes[c].len);
    }
  }

  void run() {
    out_header();
    const std::size_t n = in_.size();
    std::size_t pos = 0;
    std::size_t inserted = 0;  // positions below this are in the hash tables
    auto insert_upto = [&](std::size_t end) {
      for (; inserted < end; ++inserted) insert(inserted);
    };
    Match pending;  // match found at `pos` by the previous lazy look-ahead
    bool have_pending = false;
    while (pos < n) {
      insert_upto(pos);
      const Match m = have_pending ? pending : find(pos);
      have_pending = false;
      if (!worth(m, pos)) {
        put_literal(in_[pos]);
        ++pos;
        continue;
      }
      // One step of lazy matching: a better match at the next byte
      // turns this byte into a literal.
      if (m.length < 32 && pos + 1 < n) {
        insert_upto(pos + 1);
        const Match next = find(pos + 1);
        if (next.length > m.length && worth(next, pos + 1) &&
            better_per_byte(next, literal_cost_[in_[pos]], m)) {
          put_literal(in_[pos]);
          ++pos;
          pending = next;
          have_pending = true;
          continue;
        }
      }
      put_match(m);
      pos += m.length;
    }
    // End of stream: a match token of length 519.
    bits_.put(1, 1);
    put_length(kEndOfStream);
    bits_.flush();
  }

 private:
  static constexpr unsigned kMaxHashBits = 15;
  // Chain links live in a ring; a link is overwritten only 8 KB later,
  // beyond every distance the format can send.
  static constexpr unsigned kRing = 8192;
  // Candidates looked at per position: the whole 4 KB dictionary. Shorter
  // chains lose on pictures, whose runs fill the chains with near misses.
  static constexpr unsigned kMaxChain = 4096;

  unsigned hash3(std::size_t pos) const {
    const std::uint32_t v =
        std::uint32_t{in_[pos]} << 16 | std::uint32_t{in_[pos + 1]} << 8 | in_[pos + 2];
    return (v * 2654435761u) >> (32 - hash_bits_);
  }
  // Slot of the byte pair at `pos` in the pair table (the pair itself
  // when the table is full size).
  unsigned pair(std::size_t pos) const {
    const unsigned v = unsigned{in_[pos]} << 8 | in_[pos + 1];
    return pair_bits_ == 16 ? v : (v * 40503u & 0xFFFFu) >> (16 - pair_bits_);
  }
  static unsigned table_bits(std::size_t n, unsigned max_bits) {
    unsigned bits = 10;
    while (bits < max_bits && (std::size_t{1} << bits) < n) ++bits;
    return bits;
  }

  void insert(std::size_t pos) {
    if (pos + 3 <= in_.size()) {
      const unsigned h = hash3(pos);
      prev_[pos % kRing] = head_[h];
      head_[h] = static_cast<std::int32_t>(pos);
    }
    if (pos + 2 <= in_.size()) last_pair_[pair(pos)] = static_cast<std::int32_t>(pos);
  }

  unsigned match_length(std::size_t a, std::size_t b, unsigned limit) const {
    unsigned len = 0;
    while (len < limit && in_[a + len] == in_[b + len]) ++len;
    return len;
  }

  // The longest match for `pos` (the nearest one among equals); the
  // positions before `pos` must be in the tables, `pos` itself not yet.
  Match find(std::size_t pos) const {
    Match best;
    const std::size_t avail = in_.size() - pos;
    if (avail < 2) return best;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(avail, kMaxMatch));
    if (avail >= 3) {
      std::int32_t cand = head_[hash3(pos)];
      for (unsigned chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
        const std::size_t c = static_cast<std::size_t>(cand);
        const std::size_t distance = pos - c;
        if (distance > dict_size_) break;
        if (in_[c + best.length] == in_[pos + best.length]) {
          const unsigned len = match_length(c, pos, limit);
          if (len > best.length) {
            best = Match{len, static_cast<unsigned>(distance)};
            if (len == limit) break;
          }
        }
        cand = prev_[c % kRing];
      }
    }
    if (best.length < 2) {
      const std::int32_t cand = last_pair_[pair(pos)];
      const std::size_t c = static_cast<std::size_t>(cand);
      if (cand >= 0 && pos - c <= kMaxDistanceLen2 && in_[c] == in_[pos] &&
          in_[c + 1] == in_[pos + 1]) {
        best = Match{2, static_cast<unsigned>(pos - c)};
      }
    } else if (best.length == 2 && best.distance > kMaxDistanceLen2) {
      best = Match{};
    }
    return best;
  }

  unsigned match_cost(const Match& m) const {
    const unsigned row = length_row(m.length);
    const unsigned low = m.length == 2 ? 2 : dict_bits_;
    const unsigned high = (m.distance - 1) >> low;
    return 1 + kLengthCodes[row].len + kLengthExtra[row] + kDistCodes[high].len + low;
  }

  unsigned literals_cost(std::size_t pos, unsigned n) const {
    unsigned cost = 0;
    for (unsigned i = 0; i < n; ++i) cost += literal_cost_[in_[pos + i]];
    return cost;
  }

  bool worth(const Match& m, std::size_t pos) const {
    if (m.length < 2) return false;
    // From 4 bytes on a match always wins: a literal costs at least 5 bits,
    // a match of 4 to 9 bytes at most 20 and a longer one at most 30.
    if (m.length >= 4) return true;
    return match_cost(m) < literals_cost(pos, m.length);
  }

  // Does "literal, then `next`" cost fewer bits per byte than `cur`?
  bool better_per_byte(const Match& next, unsigned literal, const Match& cur) const {
    const unsigned a = literal + match_cost(next);
    const unsigned b = match_cost(cur);
    return a * cur.length < b * (next.length + 1);
  }

  void out_header() {
    bits_.put(static_cast<std::uint8_t>(mode_), 8);
    bits_.put(dict_bits_, 8);
  }

  void put_literal(std::uint8_t c) {
    if (mode_ == ImplodeMode::binary) {
      bits_.put(std::uint32_t{c} << 1, 9);
    } else {
      const Code code = kLiteralCodes[c];
      bits_.put(std::uint32_t{code.bits} << 1, 1 + code.len);
    }
  }

  void put_length(unsigned length) {
    const unsigned row = length_row(length);
    bits_.put(kLengthCodes[row].bits, kLengthCodes[row].len);
    bits_.put(length - kLengthBase[row], kLengthExtra[row]);
  }

  void put_match(const Match& m) {
    assert(m.length >= kMinMatch && m.length <= kMaxMatch);
    assert(m.distance >= 1 && m.distance <= (m.length == 2 ? kMaxDistanceLen2 : dict_size_));
    bits_.put(1, 1);
    put_length(m.length);
    const unsigned low = m.length == 2 ? 2 : dict_bits_;
    const unsigned d = m.distance - 1;
    const Code code = kDistCodes[d >> low];
    bits_.put(code.bits, code.len);
    bits_.put(d & ((1u << low) - 1), low);
  }

  std::span<const std::uint8_t> in_;
  ImplodeMode mode_;
  unsigned dict_bits_;
  unsigned dict_size_;
  BitWriter bits_;
  unsigned hash_bits_;
  unsigned pair_bits_;
  std::unique_ptr<std::int32_t[]> head_;
  std::unique_ptr<std::int32_t[]> prev_;
  std::unique_ptr<std::int32_t[]> last_pair_;
  unsigned literal_cost_[256];
};

}  // namespace

std::vector<std::uint8_t> implode(std::span<const std::uint8_t> in, ImplodeMode mode,
                                  unsigned dict_size) {
  assert(implode_dict_size_valid(dict_size));
  assert(mode == ImplodeMode::binary || mode == ImplodeMode::ascii);
  const unsigned dict_bits = dict_size == 1024 ? 4 : dict_size == 2048 ? 5 : 6;
  std::vector<std::uint8_t> out;
  out.reserve(in.size() / 2 + 16);
  Encoder(in, mode, dict_bits, out).run();
  return out;
}

}  // namespace codec
