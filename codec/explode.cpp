#include "codec/explode.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "codec/implode_codes.h"

namespace codec {
namespace {

using namespace dcl;

// ---------------------------------------------------------------------------
// Lookup tables: index = the next bits of the stream, first bit = bit 0.

struct LengthEntry {
  std::uint8_t code_len;
  std::uint8_t extra;
  std::uint16_t base;
};
struct DistEntry {
  std::uint8_t code_len;
  std::uint8_t high;
};

constexpr unsigned kLengthIndexBits = 7;
constexpr unsigned kDistIndexBits = 8;
constexpr unsigned kLiteralIndexBits = 13;

constexpr std::array<LengthEntry, 1u << kLengthIndexBits> make_length_table() {
  std::array<LengthEntry, 1u << kLengthIndexBits> t{};
  for (unsigned row = 0; row < 16; ++row) {
    const Code c = kLengthCodes[row];
    for (unsigned i = c.bits; i < t.size(); i += 1u << c.len) {
      t[i] = LengthEntry{c.len, kLengthExtra[row], kLengthBase[row]};
    }
  }
  return t;
}

constexpr std::array<DistEntry, 1u << kDistIndexBits> make_dist_table() {
  std::array<DistEntry, 1u << kDistIndexBits> t{};
  for (unsigned h = 0; h < 64; ++h) {
    const Code c = kDistCodes[h];
    for (unsigned i = c.bits; i < t.size(); i += 1u << c.len) {
      t[i] = DistEntry{c.len, static_cast<std::uint8_t>(h)};
    }
  }
  return t;
}

// Entry: literal byte in bits 0-7, code length in bits 8-11.
constexpr std::array<std::uint16_t, 1u << kLiteralIndexBits> make_literal_table() {
  std::array<std::uint16_t, 1u << kLiteralIndexBits> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const Code c = kLiteralCodes[b];
    for (unsigned i = c.bits; i < t.size(); i += 1u << c.len) {
      t[i] = static_cast<std::uint16_t>(c.len << 8 | b);
    }
  }
  return t;
}

constexpr auto kLengthTable = make_length_table();
constexpr auto kDistTable = make_dist_table();
constexpr auto kLiteralTable = make_literal_table();

// ---------------------------------------------------------------------------
// Token parsing.

enum class TokenKind : std::uint8_t { literal, match, end, short_of_bits };

struct Token {
  TokenKind kind;
  std::uint8_t literal;
  unsigned length;
  unsigned distance;
  unsigned bits;  // bits the token occupies
};

inline std::uint64_t low_bits(std::uint64_t v, unsigned n) {
  return v & ((std::uint64_t{1} << n) - 1);
}

// Parses the token at the bottom of `bits`, of which `avail` are real stream
// bits (bits above them may be anything). Consumes nothing; a token that
// needs more than `avail` bits comes back as short_of_bits.
inline Token parse_token(std::uint64_t bits, unsigned avail, unsigned mode, unsigned dict_bits) {
  Token t{TokenKind::short_of_bits, 0, 0, 0, 0};
  if (avail == 0) return t;
  if ((bits & 1) == 0) {
    if (mode == kModeBinary) {
      if (avail < 9) return t;
      t.literal = static_cast<std::uint8_t>(bits >> 1);
      t.bits = 9;
    } else {
      const unsigned e = kLiteralTable[low_bits(bits >> 1, kLiteralIndexBits)];
      const unsigned n = 1 + (e >> 8);
      if (avail < n) return t;
      t.literal = static_cast<std::uint8_t>(e);
      t.bits = n;
    }
    t.kind = TokenKind::literal;
    return t;
  }
  const LengthEntry le = kLengthTable[low_bits(bits >> 1, kLengthIndexBits)];
  unsigned used = 1 + le.code_len;
  const unsigned length = le.base + static_cast<unsigned>(low_bits(bits >> used, le.extra));
  used += le.extra;
  if (avail < used) return t;
  if (length == kEndOfStream) {
    t.kind = TokenKind::end;
    t.bits = used;
    return t;
  }
  const DistEntry de = kDistTable[low_bits(bits >> used, kDistIndexBits)];
  used += de.code_len;
  const unsigned low = length == 2 ? 2 : dict_bits;
  const unsigned distance =
      (unsigned{de.high} << low) + static_cast<unsigned>(low_bits(bits >> used, low)) + 1;
  used += low;
  if (avail < used) return t;
  t.kind = TokenKind::match;
  t.length = length;
  t.distance = distance;
  t.bits = used;
  return t;
}

inline std::uint64_t load64le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Room a token needs at the output pointer to be written without checks:
// the longest match plus what the wide copies may write past it.
constexpr std::size_t kCopySlack = 16;
constexpr std::size_t kRoom = kMaxMatch + kCopySlack;

// Copies a match of `length` bytes from `distance` back. There must be
// kCopySlack bytes of room after the match; the copy may scribble there.
inline void copy_match(std::uint8_t* op, unsigned distance, unsigned length) {
  const std::uint8_t* src = op - distance;
  std::uint8_t* const stop = op + length;
  if (distance >= 16) {
    do {
      std::memcpy(op, src, 16);
      op += 16;
      src += 16;
    } while (op < stop);
  } else if (distance >= 8) {
    do {
      std::memcpy(op, src, 8);
      op += 8;
      src += 8;
    } while (op < stop);
  } else if (distance == 1) {
    std::memset(op, *src, length);
  } else {
    // Short period: grow the pattern to at least 8 bytes, then go wide.
    unsigned n = 0;
    while (n < 8 && n < length) {
      op[n] = src[n];
      ++n;
    }
    if (n < length) {
      // op[i] == op[i - distance]; a period that is a multiple of
      // `distance` and at least 8 lets 8-byte copies run forward.
      const unsigned period = (8 + distance - 1) / distance * distance;
      const std::uint8_t* s = op + n - period;
      std::uint8_t* d = op + n;
      while (d < stop) {
        std::memcpy(d, s, 8);
        d += 8;
        s += 8;
      }
    }
  }
}

// Output policies for the decoding loop. Each exposes the window as three
// pointers: `lowest` (oldest byte a match may reach), `op` (next byte) and
// `end` (end of the writable area), and make_room(), which frees at least
// kRoom bytes after op (moving the pointers) or returns false when it
// cannot.

struct SpanOut {
  std::uint8_t* lowest;
  std::uint8_t* op;
  std::uint8_t* end;
  bool make_room() { return false; }
};

struct VectorOut {
  std::vector<std::uint8_t>& v;
  std::uint8_t* lowest;
  std::uint8_t* op;
  std::uint8_t* end;
  bool make_room() {
    const std::size_t used = static_cast<std::size_t>(op - lowest);
    v.resize(std::max(v.size() * 2, used + kRoom * 2));
    lowest = v.data();
    op = lowest + used;
    end = lowest + v.size();
    return true;
  }
};

struct CoreState {
  std::uint64_t bits;
  unsigned bit_count;
  unsigned mode;
  unsigned dict_bits;
};

// Decodes tokens from [ip, iend) until the end code, an error, or (when
// `last_input` is false) the point where the input runs short mid-token:
// then every input byte has been taken into the bit accumulator and the
// result is need_input. On return `ip` is past the bytes taken in.
template <class Out>
ExplodeStatus run(CoreState& s, const std::uint8_t*& ip_ref, const std::uint8_t* iend,
                  bool last_input, Out& out) {
  std::uint64_t bits = s.bits;
  unsigned count = s.bit_count;
  const std::uint8_t* ip = ip_ref;
  const unsigned mode = s.mode;
  const unsigned dict_bits = s.dict_bits;
  std::uint8_t* op = out.op;
  std::uint8_t* end = out.end;
  ExplodeStatus status;

  for (;;) {
    bool checked = false;
    if (static_cast<std::size_t>(end - op) < kRoom) {
      // make_room may move the window even when it cannot give the
      // full room (a stream near its output limit).
      out.op = op;
      checked = !out.make_room();
      op = out.op;
      end = out.end;
    }
    if (iend - ip >= 8) {
      bits |= load64le(ip) << count;
      ip += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56 && ip < iend) {
        bits |= std::uint64_t{*ip++} << count;
        count += 8;
      }
    }
    const Token t = parse_token(bits, count, mode, dict_bits);
    if (t.kind == TokenKind::short_of_bits) {
      status = last_input ? ExplodeStatus::truncated : ExplodeStatus::need_input;
      break;
    }
    bits >>= t.bits;
    count -= t.bits;
    if (t.kind == TokenKind::literal) {
      if (checked && op == end) {
        status = ExplodeStatus::output_full;
        break;
      }
      *op++ = t.literal;
      continue;
    }
    if (t.kind == TokenKind::end) {
      status = ExplodeStatus::ok;
      break;
    }
    if (t.distance > static_cast<std::size_t>(op - out.lowest)) {
      status = ExplodeStatus::bad_data;
      break;
    }
    if (checked) {
      const std::size_t room = static_cast<std::size_t>(end - op);
      const std::size_t n = std::min<std::size_t>(t.length, room);
      const std::uint8_t* src = op - t.distance;
      for (std::size_t i = 0; i < n; ++i) op[i] = src[i];
      op += n;
      if (n < t.length) {
        status = ExplodeStatus::output_full;
        break;
      }
      continue;
    }
    copy_match(op, t.distance, t.length);
    op += t.length;
  }
  s.bits = bits;
  s.bit_count = count;
  ip_ref = ip;
  out.op = op;
  return status;
}

// Checks the two header bytes.
ExplodeStatus check_header(std::uint8_t mode, std::uint8_t dict_bits) {
  if (mode != kModeBinary && mode != kModeAscii) return ExplodeStatus::bad_mode;
  if (dict_bits < kMinDictBits || dict_bits > kMaxDictBits) return ExplodeStatus::bad_dictionary;
  return ExplodeStatus::ok;
}

// Input bytes used by a finished stream: those taken into the accumulator,
// less the whole bytes still unread in it (the padding bits of the last
// byte belong to the stream).
std::size_t used_bytes(std::size_t taken, unsigned bit_count) {
  return taken - bit_count / 8;
}

template <class Out>
ExplodeResult explode_whole(std::span<const std::uint8_t> in, Out& out) {
  ExplodeResult r;
  if (in.size() < 2) {
    r.status = ExplodeStatus::truncated;
    r.consumed = in.size();
    return r;
  }
  r.status = check_header(in[0], in[1]);
  if (r.status != ExplodeStatus::ok) return r;
  CoreState s{0, 0, in[0], in[1]};
  const std::uint8_t* ip = in.data() + 2;
  r.status = run(s, ip, in.data() + in.size(), true, out);
  const std::size_t taken = static_cast<std::size_t>(ip - in.data());
  r.consumed = r.status == ExplodeStatus::ok ? used_bytes(taken, s.bit_count) : taken;
  r.produced = static_cast<std::size_t>(out.op - out.lowest);
  return r;
}

}  // namespace

const char* explode_reason(ExplodeStatus status) {
  switch (status) {
    case ExplodeStatus::ok:
      return "ok";
    case ExplodeStatus::need_input:
      return "more input needed";
    case ExplodeStatus::bad_mode:
      return "invalid literal mode byte";
    case ExplodeStatus::bad_dictionary:
      return "invalid dictionary size byte";
    case ExplodeStatus::bad_data:
      return "invalid data: match distance before the start of the output";
    case ExplodeStatus::truncated:
      return "truncated input: no end-of-stream code";
    case ExplodeStatus::output_full:
      return "output buffer full";
  }
  return "unknown status";
}

ExplodeResult explode(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  // Typical ratios are 2:1 to 4:1; the vector grows when that is short.
  out.resize(std::max<std::size_t>(in.size() * 4, kRoom * 4));
  VectorOut o{out, out.data(), out.data(), out.data() + out.size()};
  ExplodeResult r = explode_whole(in, o);
  out.resize(r.produced);
  return r;
}

ExplodeResult explode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  SpanOut o{out.data(), out.data(), out.data() + out.size()};
  return explode_whole(in, o);
}

// ---------------------------------------------------------------------------
// ExplodeStream

// The stream's window as an output policy: making room hands the decoded
// bytes to the sink and slides the last 4 KB of history to the front.
struct StreamWindow {
  ExplodeStream& s;
  std::uint8_t* lowest;
  std::uint8_t* op;
  std::uint8_t* end;

  bool make_room() {
    s.out_ = static_cast<std::size_t>(op - s.buf_);
    s.make_room();
    lowest = s.buf_ + s.lowest_;
    op = s.buf_ + s.out_;
    end = s.buf_ + s.window_end();
    return static_cast<std::size_t>(end - op) >= kRoom;
  }
};

ExplodeStream::ExplodeStream(Sink sink, void* context)
    : sink_(sink), context_(context), own_(new std::uint8_t[kWorkSize]), buf_(own_.get()) {
  assert(sink != nullptr);
}

ExplodeStream::ExplodeStream(Sink sink, void* context, std::span<std::uint8_t> work)
    : sink_(sink), context_(context), buf_(work.data()) {
  assert(sink != nullptr);
  assert(work.size() >= kWorkSize);
}

void ExplodeStream::flush() {
  if (out_ > flushed_) {
    sink_(context_, buf_ + flushed_, out_ - flushed_);
    produced_ += out_ - flushed_;
  }
  flushed_ = out_;
}

std::size_t ExplodeStream::window_end() const {
  const std::size_t done = produced_ + (out_ - flushed_);
  const std::size_t left = limit_ > done ? limit_ - done : 0;
  return std::min(kHistory + kBlock, out_ + std::min(left, kHistory + kBlock));
}

void ExplodeStream::make_room() {
  flush();
  const std::size_t keep = std::min(out_ - lowest_, kHistory);
  std::memmove(buf_ + kHistory - keep, buf_ + out_ - keep, keep);
  lowest_ = kHistory - keep;
  out_ = flushed_ = kHistory;
}

ExplodeResult ExplodeStream::result(ExplodeStatus status, std::size_t consumed) const {
  return ExplodeResult{status, consumed, produced_};
}

ExplodeResult ExplodeStream::feed(std::span<const std::uint8_t> chunk) {
  if (status_ != ExplodeStatus::need_input) return result(status_, 0);
  std::size_t pos = 0;
  while (header_seen_ < 2 && pos < chunk.size()) {
    (header_seen_ == 0 ? mode_ : dict_bits_) = chunk[pos++];
    if (++header_seen_ == 2) {
      const ExplodeStatus h = check_header(mode_, dict_bits_);
      if (h != ExplodeStatus::ok) {
        status_ = h;
        return result(status_, pos);
      }
    }
  }
  if (header_seen_ < 2) return result(status_, pos);

  CoreState s{bits_, bit_count_, mode_, dict_bits_};
  StreamWindow w{*this, buf_ + lowest_, buf_ + out_, buf_ + window_end()};
  const std::uint8_t* const start = chunk.data() + pos;
  const std::uint8_t* ip = start;
  const ExplodeStatus st = run(s, ip, chunk.data() + chunk.size(), false, w);
  bits_ = s.bits;
  bit_count_ = s.bit_count;
  out_ = static_cast<std::size_t>(w.op - buf_);
  flush();
  status_ = st;

  std::size_t taken = static_cast<std::size_t>(ip - start);
  if (st == ExplodeStatus::ok) {
    // The end code was completed by this chunk, so the whole bytes left
    // in the accumulator all came from it.
    assert(bit_count_ / 8 <= taken);
    taken = used_bytes(taken, bit_count_);
  }
  return result(st, pos + taken);
}

ExplodeResult ExplodeStream::finish() {
  if (status_ == ExplodeStatus::need_input) status_ = ExplodeStatus::truncated;
  return result(status_, 0);
}

}  // namespace codec

// ---------------------------------------------------------------------------
// EXPLODE

namespace {

void write_to_callback(void* context, const std::uint8_t* data, std::size_t size) {
  const auto write_buf = *static_cast<EXPLODE_WRITE*>(context);
  while (size > 0) {
    unsigned n = static_cast<unsigned>(std::min<std::size_t>(size, 0x8000));
    // The callback takes a non-const pointer, as the library's always did.
    write_buf(reinterpret_cast<char*>(const_cast<std::uint8_t*>(data)), &n);
    data += n;
    size -= n;
  }
}

}  // namespace

unsigned EXPLODE(EXPLODE_READ read_buf, EXPLODE_WRITE write_buf, char* work_buf,
                 std::size_t output_limit) {
  assert(read_buf != nullptr && write_buf != nullptr && work_buf != nullptr);
  auto* work = reinterpret_cast<std::uint8_t*>(work_buf);
  std::uint8_t* const input = work;
  codec::ExplodeStream stream(write_to_callback, &write_buf,
                              {work + EXPLODE_INPUT_SIZE, codec::ExplodeStream::kWorkSize});
  stream.limit_output(output_limit);
  codec::ExplodeResult r;
  for (;;) {
    unsigned size = EXPLODE_INPUT_SIZE;
    unsigned got = read_buf(reinterpret_cast<char*>(input), &size);
    got = std::min<unsigned>(got, EXPLODE_INPUT_SIZE);
    if (got == 0) {
      r = stream.finish();
      break;
    }
    r = stream.feed({input, got});
    if (r.status != codec::ExplodeStatus::need_input) break;
  }
  switch (r.status) {
    case codec::ExplodeStatus::ok:
      return CMP_NO_ERROR;
    case codec::ExplodeStatus::bad_dictionary:
      return CMP_INVALID_DICTSIZE;
    case codec::ExplodeStatus::bad_mode:
      return CMP_INVALID_MODE;
    case codec::ExplodeStatus::bad_data:
      return CMP_BAD_DATA;
    case codec::ExplodeStatus::output_full:
      return CMP_OUTPUT_LIMIT;
    default:
      return stream.header_read() ? CMP_ABORT : CMP_BAD_DATA;
  }
}
