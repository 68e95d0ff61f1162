// READ_FILE and IFF2SCR: whole-file reads, and IFF pictures drawn straight
// onto the display through the codec's tag search and line decoders.
#include "codec/iff.h"

#include <span>

#include "host/bios.h"
#include "host/dos.h"
#include "player/pictures.h"

std::uint16_t READ_FILE(const char* name, std::uint8_t* destination, std::uint16_t& bytes) {
  bytes = 0;
  host::dos::Handle handle = -1;
  if (!host::dos::open(name, host::dos::Access::kRead, handle)) return 0;
  std::size_t done = 0;
  const bool read = host::dos::read(handle, destination, 0xFFFF, done);
  const bool closed = host::dos::close(handle);
  if (!read || !closed) return 0;
  bytes = static_cast<std::uint16_t>(done);
  return 0xFFFF;
}

const char* IFF2SCR_REFUSAL = "";

std::uint32_t IFF2SCR(const std::uint8_t* image, std::uint32_t size, const RP_STRUC& screen) {
  IFF2SCR_REFUSAL = "the display has no memory";
  std::uint8_t* display = host::bios::segment_memory(screen.RP_SCRBASE);
  if (display == nullptr) return 0xFFFFFFFFu;
  codec::IffPicture picture;
  const codec::IffStatus status =
      codec::IFF2SCR(std::span<const std::uint8_t>(image, size), display, picture);
  // A missing tag or a picture the display cannot show: no picture and no
  // palette. A body that ends early leaves what it drew, as a broken imploded
  // screen does.
  IFF2SCR_REFUSAL = codec::iff_status_message(status);
  if (status != codec::IffStatus::ok && status != codec::IffStatus::truncated) return 0xFFFFFFFFu;
  // The palette is the 768 bytes at the CMAP's data; they must lie inside
  // the file, never in whatever the buffer held before it.
  if (picture.palette_pos + 768 > size) {
    IFF2SCR_REFUSAL = "its colour map ends early";
    return 0xFFFFFFFFu;
  }
  IFF2SCR_REFUSAL = "";
  return static_cast<std::uint32_t>(picture.palette_pos);
}
