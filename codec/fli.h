// FLI animations (Autodesk Animator, header magic 0xAF11) on the 320x200
// 256-colour screen.
//
// Two layers, kept apart:
//  - the container walk: the 128-byte file header (FLI_HEADER), the 16-byte
//    frame headers (FRAME_HEADER) and the 6-byte chunk headers that split a
//    frame into chunks;
//  - the chunk decoders (fli_chunks.cpp): colours, line-compressed deltas,
//    black, run-length and raw screens.
// Every read goes through a bounded ByteReader and every pixel write is
// checked against the 64,000-byte screen: a damaged file gives a status,
// never a read or write outside the buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace codec {

inline constexpr int FLI_SCREEN_WIDTH = 320;
inline constexpr int FLI_SCREEN_HEIGHT = 200;
inline constexpr std::size_t FLI_SCREEN_SIZE = 64000;
inline constexpr std::size_t FLI_PALETTE_SIZE = 768;  // 256 x (R, G, B), 0..63

inline constexpr std::size_t FLI_HEADER_SIZE = 128;
inline constexpr std::size_t FRAME_HEADER_SIZE = 16;
inline constexpr std::size_t CHUNK_HEADER_SIZE = 6;
// The player reads a frame into a 64 KB buffer behind the file header, so a
// frame (header included) may take at most 65536 - 128 bytes.
inline constexpr std::size_t FLI_MAX_FRAME_SIZE = 65408;

inline constexpr std::uint16_t FLI_MAGIC = 0xAF11;
inline constexpr std::uint16_t FLC_MAGIC = 0xAF12;
inline constexpr std::uint16_t FRAME_MAGIC = 0xF1FA;

enum FliChunkType : std::uint16_t {
  FLI_COLOR256 = 4,  // later format; skipped
  FLI_SS2 = 7,       // later format; skipped
  FLI_COLOR = 11,
  FLI_LC = 12,
  FLI_BLACK = 13,
  FLI_BRUN = 15,
  FLI_COPY = 16,
};

enum class FliStatus {
  ok,
  flc_file,       // magic 0xAF12: the later format, refused
  bad_file,       // header magic is neither 0xAF11 nor 0xAF12, or the header is short
  damaged,        // bad frame magic, bad chunk, data past the screen, file ends early
  frame_too_big,  // frame size of 65536 or more, or above FLI_MAX_FRAME_SIZE
};

// The player's message for a status ("Error in .flc file." and the like).
const char* fli_status_message(FliStatus status);

struct FLI_HEADER {
  std::uint32_t FLIH_LENGTH = 0;
  std::uint16_t FLIH_MAGIC = 0;
  std::uint16_t FLIH_FRAMES = 0;
  std::uint16_t FLIH_WIDTH = 0;
  std::uint16_t FLIH_HEIGHT = 0;
  std::uint16_t FLIH_DEPTH = 0;
  std::uint16_t FLIH_FLAGS = 0;
  std::uint16_t FLIH_SPEED = 0;
  std::uint32_t FLIH_NEXT = 0;
  std::uint32_t FLIH_FRIT = 0;
};

struct FRAME_HEADER {
  std::uint32_t FRAMEH_SIZE = 0;
  std::uint16_t FRAMEH_MAGIC = 0;
  std::uint16_t FRAMEH_CHUNKS = 0;
};

// Parses and checks the 128-byte file header.
FliStatus fli_parse_header(std::span<const std::uint8_t> bytes, FLI_HEADER& header);

// Parses and checks a 16-byte frame header: magic first, then the size
// (upper 16 bits zero, at most FLI_MAX_FRAME_SIZE, at least the header).
FliStatus fli_parse_frame_header(std::span<const std::uint8_t> bytes, FRAME_HEADER& frame);

// Receives each run of colours a colour chunk sets: `count` entries from
// `index` (0..255, the run never wraps), `rgb` holding count x 3 bytes on the
// 0..63 scale. This is where the player stores or shows them.
using FliPaletteUpdate = void (*)(void* context, int index, const std::uint8_t* rgb, int count);

// What the chunk decoders draw on.
struct FliTarget {
  std::uint8_t* screen = nullptr;  // FLI_SCREEN_SIZE bytes, 320 per line
  FliPaletteUpdate update_palette = nullptr;
  void* palette_context = nullptr;
};

// Decodes the `chunk_count` chunks of one frame (the bytes after its frame
// header). The next chunk starts at this chunk's start plus the lower 16 bits
// of its size, whatever the chunk's decoder consumed. Unknown types are
// skipped. A chunk that does not fit in the frame, or data that would write
// past the screen, gives FliStatus::damaged; chunks before it stay drawn.
FliStatus fli_decode_chunks(std::span<const std::uint8_t> chunks, std::uint16_t chunk_count,
                            const FliTarget& target);

// Single chunk decoders, over the chunk's data (after its 6-byte header).
FliStatus SCAN_COLORMAP(std::span<const std::uint8_t> data, const FliTarget& target);
FliStatus SCAN_LINE(std::span<const std::uint8_t> data, std::uint8_t* screen);
FliStatus SCAN_BRUN(std::span<const std::uint8_t> data, std::uint8_t* screen);
FliStatus fli_copy_chunk(std::span<const std::uint8_t> data, std::uint8_t* screen);

// A whole FLI file in memory, decoded frame by frame onto one screen and one
// palette (6-bit units). Used by the tools, tests, fuzzer and benchmark; the
// player reads frame by frame from disk through the same two layers.
class FliFileDecoder {
 public:
  FliStatus open(std::span<const std::uint8_t> file);
  const FLI_HEADER& header() const { return header_; }

  // Decodes the next frame. Frames after FLIH_FRAMES (the ring frame that
  // leads back to the first) can be decoded too when the file has them.
  FliStatus next_frame();
  // True when another frame header follows in the file.
  bool has_more() const;
  int frames_decoded() const { return frames_decoded_; }

  std::array<std::uint8_t, FLI_SCREEN_SIZE>& screen() { return screen_; }
  std::array<std::uint8_t, FLI_PALETTE_SIZE>& palette() { return palette_; }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t pos_ = 0;
  FLI_HEADER header_;
  int frames_decoded_ = 0;
  std::array<std::uint8_t, FLI_SCREEN_SIZE> screen_{};
  std::array<std::uint8_t, FLI_PALETTE_SIZE> palette_{};
};

// A FliPaletteUpdate that copies each run into a 768-byte palette passed as
// the context.
void fli_store_palette_run(void* palette768, int index, const std::uint8_t* rgb, int count);

}  // namespace codec
