// The FLI container walk: file header, frame headers and chunk headers.
#include "codec/fli.h"

#include <cstring>

#include "codec/byte_reader.h"

namespace codec {

const char* fli_status_message(FliStatus status) {
  switch (status) {
    case FliStatus::ok:
      return "";
    case FliStatus::flc_file:
      return "Cant find .flc file.";
    case FliStatus::bad_file:
      return "Bad .flc file.";
    case FliStatus::damaged:
      return "Error in .flc file.";
    case FliStatus::frame_too_big:
      return "Frame found to be too big.";
  }
  return "Error in .flc file.";
}

FliStatus fli_parse_header(std::span<const std::uint8_t> bytes, FLI_HEADER& header) {
  ByteReader in(bytes);
  header.FLIH_LENGTH = in.u32le();
  header.FLIH_MAGIC = in.u16le();
  header.FLIH_FRAMES = in.u16le();
  header.FLIH_WIDTH = in.u16le();
  header.FLIH_HEIGHT = in.u16le();
  header.FLIH_DEPTH = in.u16le();
  header.FLIH_FLAGS = in.u16le();
  header.FLIH_SPEED = in.u16le();
  header.FLIH_NEXT = in.u32le();
  header.FLIH_FRIT = in.u32le();
  if (in.overrun() || bytes.size() < FLI_HEADER_SIZE) return FliStatus::bad_file;
  if (header.FLIH_MAGIC == FLC_MAGIC) return FliStatus::flc_file;
  if (header.FLIH_MAGIC != FLI_MAGIC) return FliStatus::bad_file;
  return FliStatus::ok;
}

FliStatus fli_parse_frame_header(std::span<const std::uint8_t> bytes, FRAME_HEADER& frame) {
  ByteReader in(bytes);
  frame.FRAMEH_SIZE = in.u32le();
  frame.FRAMEH_MAGIC = in.u16le();
  frame.FRAMEH_CHUNKS = in.u16le();
  if (in.overrun() || bytes.size() < FRAME_HEADER_SIZE) return FliStatus::damaged;
  if (frame.FRAMEH_MAGIC != FRAME_MAGIC) return FliStatus::damaged;
  if (frame.FRAMEH_SIZE > FLI_MAX_FRAME_SIZE) return FliStatus::frame_too_big;
  if (frame.FRAMEH_SIZE < FRAME_HEADER_SIZE) return FliStatus::damaged;
  return FliStatus::ok;
}

FliStatus fli_decode_chunks(std::span<const std::uint8_t> chunks, std::uint16_t chunk_count,
                            const FliTarget& target) {
  ByteReader frame(chunks);
  for (unsigned c = 0; c < chunk_count; ++c) {
    const std::size_t start = frame.pos();
    const std::uint32_t size = frame.u32le() & 0xFFFF;
    const std::uint16_t type = frame.u16le();
    if (frame.overrun() || size < CHUNK_HEADER_SIZE || start + size > chunks.size()) {
      return FliStatus::damaged;
    }
    const auto data = chunks.subspan(start + CHUNK_HEADER_SIZE, size - CHUNK_HEADER_SIZE);
    FliStatus status = FliStatus::ok;
    switch (type) {
      case FLI_COLOR:
        status = SCAN_COLORMAP(data, target);
        break;
      case FLI_LC:
        status = SCAN_LINE(data, target.screen);
        break;
      case FLI_BLACK:
        std::memset(target.screen, 0, FLI_SCREEN_SIZE);
        break;
      case FLI_BRUN:
        status = SCAN_BRUN(data, target.screen);
        break;
      case FLI_COPY:
        status = fli_copy_chunk(data, target.screen);
        break;
      default:
        break;  // other types (4, 7, 14, 18 ...) are skipped by their size
    }
    if (status != FliStatus::ok) return status;
    frame.seek(start + size);
  }
  return FliStatus::ok;
}

FliStatus FliFileDecoder::open(std::span<const std::uint8_t> file) {
  file_ = file;
  pos_ = FLI_HEADER_SIZE;
  frames_decoded_ = 0;
  screen_.fill(0);
  palette_.fill(0);
  header_ = FLI_HEADER{};
  return fli_parse_header(file, header_);
}

bool FliFileDecoder::has_more() const {
  return pos_ + FRAME_HEADER_SIZE <= file_.size();
}

FliStatus FliFileDecoder::next_frame() {
  ByteReader in(file_);
  if (!in.seek(pos_)) return FliStatus::damaged;
  FRAME_HEADER frame;
  const FliStatus status = fli_parse_frame_header(in.bytes(FRAME_HEADER_SIZE), frame);
  if (status != FliStatus::ok) return status;
  const auto chunks = in.bytes(frame.FRAMEH_SIZE - FRAME_HEADER_SIZE);
  if (in.overrun()) return FliStatus::damaged;
  pos_ = in.pos();
  const FliTarget target{screen_.data(), fli_store_palette_run, palette_.data()};
  const FliStatus decoded = fli_decode_chunks(chunks, frame.FRAMEH_CHUNKS, target);
  if (decoded == FliStatus::ok) ++frames_decoded_;
  return decoded;
}

}  // namespace codec
