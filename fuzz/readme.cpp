// libFuzzer target: the installer's README viewer. Any bytes are a
// README.TXT; the viewer pages through it on the headless machine, every
// wait answered with Space, until the file ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/installer_machine.h"
#include "installer/install.h"

namespace {

std::string scratch;

bool power_on() {
  scratch = fuzz::power_on_installer("fuzz_readme", 0x3920);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  fuzz::write_input(scratch + "/README.TXT", data, size);
  show_file("C:\\README.TXT");
  return 0;
}
