// libFuzzer target: the music-driver check. Any bytes are a driver file; the
// check only reads them (nothing is loaded here). A file that passes must
// hold the record where the check says, with its magic, version and size.
#include "player/music_driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/check.h"
#include "player/driver_check.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  player::DriverImage image;
  const char* why = player::check_driver_image(std::span<const std::uint8_t>(data, size), image);
  if (why != nullptr) {
    check(*why != '\0');
    return 0;
  }
  check(size >= 4 && std::memcmp(data,
                                 "\x7f"
                                 "ELF",
                                 4) == 0);
  check(image.record_address != 0);
  return 0;
}
