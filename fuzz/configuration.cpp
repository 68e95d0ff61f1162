// libFuzzer target: the configuration file as the installer's hardware step
// takes it. Any bytes are the game's VRCE.$$$: the step reads the record,
// shows its check-box screens with the record's values (every box answered
// with Enter) and writes the file back, which must then hold exactly the
// record the step ended with.
#include "installer/configuration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/check.h"
#include "fuzz/installer_machine.h"
#include "installer/insopt.h"
#include "installer/install.h"

namespace {

std::string game_dir;

using fuzz::check;

bool power_on() {
  game_dir = fuzz::power_on_installer("fuzz_configuration", 0x1C0D) + "/GAME";
  std::filesystem::create_directories(game_dir);
  std::strcpy(target_path, "C:\\GAME");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  const std::string path = config_file_path(target_path);
  fuzz::write_input(game_dir + "/" + config_file_name, data, size);
  config_file = ConfigFile{};
  if (configuration() == 0) {
    ConfigFile after{};
    check(read_config_file(path, after) == ConfigRead::kRead);
    check(std::memcmp(&after, &config_file, sizeof after) == 0);
  }
  return 0;
}
