// LOADIMS: imploded screens. The whole file is one implode stream: the first
// 768 bytes it decompresses to are the palette (0-255 scale), the next 64,000
// the screen, copied to the display as the decompressor hands them over.
// Decoding stops there: whatever the stream would produce after them is
// never decoded.
#include <algorithm>
#include <cstring>

#include "codec/explode.h"
#include "host/bios.h"
#include "host/dos.h"
#include "player/pictures.h"

namespace {

constexpr std::size_t kScreenBytes = 64000;

// Loader state: the callbacks of EXPLODE take no context.
host::dos::Handle INHANDLE = -1;
std::uint8_t* SCRPTR = nullptr;  // next screen byte
std::uint8_t* SCREND = nullptr;  // end of the 64,000-byte screen
std::uint16_t GOTPAL = 0;
std::size_t PALFILL = 0;  // palette bytes taken so far
std::uint8_t IMPPAL[768];

unsigned READ_DATA(char* buffer, unsigned* size) {
  std::size_t done = 0;
  if (!host::dos::read(INHANDLE, buffer, *size, done)) return 0;
  return static_cast<unsigned>(done);
}

// The palette first, even when it arrives in blocks smaller than 768 bytes;
// then the screen, of which nothing is written past its 64,000th byte.
void WRITE_DATA(char* buffer, unsigned* size) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(buffer);
  std::size_t count = *size;
  LOADIMS_DECODED += count;
  if (GOTPAL == 0) {
    const std::size_t take = std::min(count, sizeof IMPPAL - PALFILL);
    std::memcpy(IMPPAL + PALFILL, data, take);
    PALFILL += take;
    data += take;
    count -= take;
    if (PALFILL == sizeof IMPPAL) GOTPAL = 1;
  }
  const std::size_t room = static_cast<std::size_t>(SCREND - SCRPTR);
  const std::size_t copy = std::min(count, room);
  std::memcpy(SCRPTR, data, copy);
  SCRPTR += copy;
}

}  // namespace

std::size_t LOADIMS_DECODED = 0;

std::uint8_t* LOADIMS(const char* name, const RP_STRUC& screen, std::uint8_t* work) {
  std::uint8_t* display = host::bios::segment_memory(screen.RP_SCRBASE);
  if (display == nullptr) return nullptr;
  SCRPTR = display;
  SCREND = display + kScreenBytes;
  if (!host::dos::open(name, host::dos::Access::kRead, INHANDLE)) return nullptr;
  GOTPAL = 0;
  PALFILL = 0;
  LOADIMS_DECODED = 0;
  // The decoder stops once it has given the palette and the screen: a small
  // file that expands without end is not read on. Errors leave what was drawn.
  EXPLODE(READ_DATA, WRITE_DATA, reinterpret_cast<char*>(work), sizeof IMPPAL + kScreenBytes);
  host::dos::close(INHANDLE);
  INHANDLE = -1;
  return IMPPAL;
}
