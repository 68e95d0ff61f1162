// The master index file REDURID.IDX of a disk set: one 12-byte header record,
// then num_files file records of 98 bytes, all little-endian. The installer
// reads it to total the space an installation needs; the copier (riverer)
// and the disk-set builder (mkdisks) read and write it too, so the layout
// lives here once, as plain decode and encode routines over byte arrays.
//
// Decoding never trusts the bytes: the texts always come out zero-terminated
// (a name without a terminator is cut at its field's last byte), and the
// numbers are taken as they stand; judging them is the reader's business.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/byte_order.h"

inline constexpr char kIndexFileName[] = "REDURID.IDX";
inline constexpr std::size_t kIndexHeaderSize = 12;
inline constexpr std::size_t kIndexRecordSize = 98;

// The game record.
struct IndexHeader {
  std::int16_t num_files = 0;
  char name[11] = {};  // 10 bytes in the file, terminated here
};

// One file of the set.
struct IndexRecord {
  char filename[13] = {};  // 8.3 DOS name
  char target[64] = {};    // where and for which sizes (the copier's business)
  std::uint16_t date_stamp = 0;
  std::uint16_t time_stamp = 0;
  std::int16_t compression = 0;
  std::int16_t first_disk_number = 0;
  std::int32_t first_disk_offset = 0;
  std::int32_t size = 0;             // bytes stored on the disks
  std::int32_t decompress_size = 0;  // bytes once installed
};

namespace index_bytes {

using codec::get_le16;
using codec::get_le32;
using codec::set_le16;
using codec::set_le32;
// Copies a fixed text field, always terminating `out` (out_size > field).
inline void get_text(char* out, const std::uint8_t* field, std::size_t field_size) {
  std::size_t n = 0;
  while (n < field_size && field[n] != 0) ++n;
  if (n == field_size) --n;  // no terminator: the last byte makes room for one
  std::memcpy(out, field, n);
  out[n] = 0;
}
// Writes a text into a fixed field, zero-filled, cut to leave a terminator.
inline void put_text(std::uint8_t* field, std::size_t field_size, const char* text) {
  std::memset(field, 0, field_size);
  std::size_t n = std::strlen(text);
  if (n > field_size - 1) n = field_size - 1;
  std::memcpy(field, text, n);
}

}  // namespace index_bytes

inline IndexHeader decode_index_header(const std::uint8_t (&b)[kIndexHeaderSize]) {
  IndexHeader h;
  h.num_files = static_cast<std::int16_t>(index_bytes::get_le16(b));
  std::size_t n = 0;
  while (n < 10 && b[2 + n] != 0) ++n;
  std::memcpy(h.name, b + 2, n);
  h.name[n] = 0;
  return h;
}

inline void encode_index_header(const IndexHeader& h, std::uint8_t (&b)[kIndexHeaderSize]) {
  index_bytes::set_le16(b, static_cast<std::uint16_t>(h.num_files));
  std::memset(b + 2, 0, 10);
  std::memcpy(b + 2, h.name, std::min<std::size_t>(std::strlen(h.name), 10));
}

inline IndexRecord decode_index_record(const std::uint8_t (&b)[kIndexRecordSize]) {
  using namespace index_bytes;
  IndexRecord r;
  get_text(r.filename, b, 13);
  get_text(r.target, b + 13, 64);
  r.date_stamp = get_le16(b + 78);
  r.time_stamp = get_le16(b + 80);
  r.compression = static_cast<std::int16_t>(get_le16(b + 82));
  r.first_disk_number = static_cast<std::int16_t>(get_le16(b + 84));
  r.first_disk_offset = static_cast<std::int32_t>(get_le32(b + 86));
  r.size = static_cast<std::int32_t>(get_le32(b + 90));
  r.decompress_size = static_cast<std::int32_t>(get_le32(b + 94));
  return r;
}

inline void encode_index_record(const IndexRecord& r, std::uint8_t (&b)[kIndexRecordSize]) {
  using namespace index_bytes;
  put_text(b, 13, r.filename);
  put_text(b + 13, 64, r.target);
  b[77] = 0;
  set_le16(b + 78, r.date_stamp);
  set_le16(b + 80, r.time_stamp);
  set_le16(b + 82, static_cast<std::uint16_t>(r.compression));
  set_le16(b + 84, static_cast<std::uint16_t>(r.first_disk_number));
  set_le32(b + 86, static_cast<std::uint32_t>(r.first_disk_offset));
  set_le32(b + 90, static_cast<std::uint32_t>(r.size));
  set_le32(b + 94, static_cast<std::uint32_t>(r.decompress_size));
}
