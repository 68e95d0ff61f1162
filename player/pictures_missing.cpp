// Weak stand-ins for the picture routines, used only while player/pictures/
// has no real implementation of a routine (see player/pictures.h).
#include <cstring>

#include "host/bios.h"
#include "player/pictures.h"
#include "player/services.h"

__attribute__((weak)) bool DRAW_FLI(const char*, std::uint8_t*, std::uint8_t*, std::int16_t,
                                    std::uint16_t&) {
  // As for an animation file that cannot be opened: text mode, the message, the end.
  static constexpr char kMessage[] = "Error opening file.";
  host::bios::set_video_mode(2);
  std::uint8_t* cells = host::bios::segment_memory(host::bios::kColorTextSegment);
  for (std::size_t i = 0; i < std::strlen(kMessage); ++i) {
    cells[i * 2] = static_cast<std::uint8_t>(kMessage[i]);
    cells[i * 2 + 1] = 0x07;
  }
  EXIT(1);
}

__attribute__((weak)) std::uint16_t READ_FILE(const char*, std::uint8_t*, std::uint16_t& bytes) {
  bytes = 0;
  return 0;
}

__attribute__((weak)) std::uint32_t IFF2SCR(const std::uint8_t*, std::uint32_t, const RP_STRUC&) {
  return 0xFFFFFFFFu;
}

__attribute__((weak)) std::uint8_t* LOADIMS(const char*, const RP_STRUC&, std::uint8_t*) {
  return nullptr;
}
