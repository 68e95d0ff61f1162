// A bounded reader over a byte span, shared by the kit's file decoders.
//
// Every read is checked against the end of the span. A read that does not
// fit returns zero (or an empty span), leaves the position at the end and
// sets a sticky `overrun()` flag, so a decoder can read a whole record and
// test once afterwards instead of checking every field. Nothing is ever read
// outside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace codec {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

  std::size_t size() const { return data_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  // True once any read, skip or seek asked for more than there was.
  bool overrun() const { return overrun_; }
  // True when `n` more bytes can be read.
  bool has(std::size_t n) const { return n <= remaining(); }

  std::uint8_t peek_u8() const { return pos_ < data_.size() ? data_[pos_] : 0; }

  std::uint8_t u8() {
    if (pos_ >= data_.size()) {
      overrun_ = true;
      return 0;
    }
    return data_[pos_++];
  }
  std::int8_t s8() { return static_cast<std::int8_t>(u8()); }

  std::uint16_t u16le() {
    if (!take(2)) return 0;
    return static_cast<std::uint16_t>(data_[pos_ - 2] | data_[pos_ - 1] << 8);
  }
  std::uint16_t u16be() {
    if (!take(2)) return 0;
    return static_cast<std::uint16_t>(data_[pos_ - 2] << 8 | data_[pos_ - 1]);
  }
  std::int16_t s16le() { return static_cast<std::int16_t>(u16le()); }
  std::int16_t s16be() { return static_cast<std::int16_t>(u16be()); }

  std::uint32_t u32le() {
    if (!take(4)) return 0;
    const std::uint8_t* p = data_.data() + pos_ - 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  std::uint32_t u32be() {
    if (!take(4)) return 0;
    const std::uint8_t* p = data_.data() + pos_ - 4;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
  }

  // The next `n` bytes, or an empty span (and overrun) when fewer remain;
  // then the position moves to the end.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!take(n)) return {};
    return data_.subspan(pos_ - n, n);
  }

  // Copies dst.size() bytes; on overrun copies nothing, zero-fills dst and
  // returns false.
  bool read(std::span<std::uint8_t> dst) {
    if (!take(dst.size())) {
      if (!dst.empty()) std::memset(dst.data(), 0, dst.size());
      return false;
    }
    if (!dst.empty()) std::memcpy(dst.data(), data_.data() + pos_ - dst.size(), dst.size());
    return true;
  }

  bool skip(std::size_t n) { return take(n); }

  // Moves to an absolute position; a position past the end goes to the end
  // and sets overrun.
  bool seek(std::size_t pos) {
    if (pos > data_.size()) {
      pos_ = data_.size();
      overrun_ = true;
      return false;
    }
    pos_ = pos;
    return true;
  }

  // A reader over the next `n` bytes (clamped to what remains, with
  // overrun set when clamped); this reader moves past them.
  ByteReader sub(std::size_t n) {
    if (n > remaining()) {
      overrun_ = true;
      n = remaining();
    }
    ByteReader r(data_.subspan(pos_, n));
    pos_ += n;
    return r;
  }

  std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  bool take(std::size_t n) {
    if (n > remaining()) {
      pos_ = data_.size();
      overrun_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool overrun_ = false;
};

}  // namespace codec
