// Decoder of the PKWARE Data Compression Library "implode" stream format
// (binary and ASCII literal modes, 1, 2 and 4 KB dictionaries).
//
// Three ways in:
//   * `codec::explode(in, out)`: a whole stream in memory, into a vector or
//     into a bounded buffer;
//   * `codec::ExplodeStream`: input in chunks of any size, output handed to
//     a sink in blocks;
//   * `EXPLODE(read, write, work)`: the library's own entry, pulling input
//     through a read callback and pushing output through a write callback,
//     with all its buffers in the caller's work area.
//
// A malformed stream ends with an error status, never with a read or write
// outside the buffers. A match that reaches back before the first output
// byte is an error (bad_data), not a run of invented bytes. A stream's end is
// its end-of-stream code: input that stops before it is truncated, and bytes
// after it are left unconsumed for the container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace codec {

enum class ExplodeStatus : std::uint8_t {
  ok,              // end-of-stream code reached; all output delivered
  need_input,      // streaming only: the stream goes on, feed more input
  bad_mode,        // header byte 0 is neither 0 (binary) nor 1 (ASCII)
  bad_dictionary,  // header byte 1 is not 4, 5 or 6
  bad_data,        // a match reaches back before the first output byte
  truncated,       // the input ended before the end-of-stream code
  output_full,     // the output buffer filled up before the stream ended
};

// A short English description of a status, for messages.
const char* explode_reason(ExplodeStatus status);

struct ExplodeResult {
  ExplodeStatus status = ExplodeStatus::ok;
  std::size_t consumed = 0;  // input bytes used (up to and including the end code's byte)
  std::size_t produced = 0;  // output bytes written (all of them correct, even on error)

  bool ok() const { return status == ExplodeStatus::ok; }
};

// Decodes a whole stream. `out` is replaced by the decoded bytes (on error:
// the bytes decoded before the fault). Input after the end-of-stream code is
// not an error; it is what `consumed` leaves over.
ExplodeResult explode(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// Decodes a whole stream into `out`, writing nothing past its end: a stream
// that would produce more gives output_full with `out` filled. Bytes of
// `out` past `produced` may have been used as scratch space.
ExplodeResult explode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Incremental decoder. Feed input in chunks of any size; decoded bytes go to
// the sink, in order, before feed() or finish() returns.
class ExplodeStream {
 public:
  using Sink = void (*)(void* context, const std::uint8_t* data, std::size_t size);

  // Size of the window and output block the stream works in.
  static constexpr std::size_t kHistory = 4096;
  static constexpr std::size_t kBlock = 16384;
  static constexpr std::size_t kSlack = 1024;
  static constexpr std::size_t kWorkSize = kHistory + kBlock + kSlack;

  // A stream with a work area of its own.
  ExplodeStream(Sink sink, void* context);
  // A stream that works inside `work` (at least kWorkSize bytes), which
  // must outlive it.
  ExplodeStream(Sink sink, void* context, std::span<std::uint8_t> work);

  ExplodeStream(const ExplodeStream&) = delete;
  ExplodeStream& operator=(const ExplodeStream&) = delete;

  // Decodes what `chunk` allows. Status need_input asks for more;
  // ok, or an error, is final (later calls repeat it and consume nothing).
  // `consumed` counts bytes of this chunk; once the end code is read, the
  // rest of the chunk is left over. `produced` counts all output so far.
  ExplodeResult feed(std::span<const std::uint8_t> chunk);

  // Declares the end of the input: ok when the end code has been read,
  // otherwise truncated.
  ExplodeResult finish();

  // Stops the stream once it has produced `most` bytes in all: a stream
  // that would produce more ends with output_full after exactly `most`
  // bytes, however much input is left (a small file that expands without
  // end is cut off there). No limit until this is called.
  void limit_output(std::size_t most) { limit_ = most; }

  bool done() const { return status_ != ExplodeStatus::need_input; }
  // True once both header bytes have been seen.
  bool header_read() const { return header_seen_ == 2; }

 private:
  void flush();
  void make_room();
  // End of the writable part of the window: the block's end, or sooner
  // where the output limit falls.
  std::size_t window_end() const;
  ExplodeResult result(ExplodeStatus status, std::size_t consumed) const;

  Sink sink_;
  void* context_;
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* buf_;
  // Decoder state.
  std::uint64_t bits_ = 0;
  unsigned bit_count_ = 0;
  unsigned header_seen_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t dict_bits_ = 0;
  ExplodeStatus status_ = ExplodeStatus::need_input;
  // Window: valid history starts at lowest_, decoded bytes not yet given to
  // the sink start at flushed_, the next byte goes to out_.
  std::size_t lowest_ = kHistory;
  std::size_t flushed_ = kHistory;
  std::size_t out_ = kHistory;
  std::size_t produced_ = 0;
  std::size_t limit_ = SIZE_MAX;

  friend struct StreamWindow;
};

}  // namespace codec

// The library's entry, as the player calls it.

// Result codes.
inline constexpr unsigned CMP_NO_ERROR = 0;
inline constexpr unsigned CMP_INVALID_DICTSIZE = 1;
inline constexpr unsigned CMP_INVALID_MODE = 2;
inline constexpr unsigned CMP_BAD_DATA = 3;      // header cut short, or a match before the start
inline constexpr unsigned CMP_ABORT = 4;         // input ended before the end-of-stream code
inline constexpr unsigned CMP_OUTPUT_LIMIT = 5;  // the stream would pass the output limit

// Bytes of work area EXPLODE needs.
inline constexpr std::size_t EXPLODE_INPUT_SIZE = 4096;
inline constexpr std::size_t EXPLODE_WORK_SIZE =
    EXPLODE_INPUT_SIZE + codec::ExplodeStream::kWorkSize;

// Read callback: fill `buf` with up to `*size` bytes, return how many (0 at the
// end of the input). Write callback: take `*size` decoded bytes from `buf`.
using EXPLODE_READ = unsigned (*)(char* buf, unsigned* size);
using EXPLODE_WRITE = void (*)(char* buf, unsigned* size);

// Decodes one stream, pulling input through `read_buf` until the end code
// and pushing every decoded byte through `write_buf`. `work_buf` holds
// EXPLODE_WORK_SIZE bytes. At most `output_limit` bytes are written: a
// stream that would produce more stops there, reading no further input, with
// CMP_OUTPUT_LIMIT. Returns one of the CMP_ codes; the bytes written before
// an error are correct.
unsigned EXPLODE(EXPLODE_READ read_buf, EXPLODE_WRITE write_buf, char* work_buf,
                 std::size_t output_limit = SIZE_MAX);
