// libFuzzer target: the copier's console output as the installer takes it.
// Every byte goes through the console-output trap to the installer's line
// routines (file window, progress bars, disk and error boxes) on the
// headless machine; the configuration-file and index-record readers get the
// same bytes too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/installer_machine.h"
#include "host/dos.h"
#include "installer/configuration.h"
#include "installer/copier_run.h"
#include "installer/index_record.h"
#include "installer/install.h"
#include "installer/progress.h"
#include "orladev/orladev.h"
#include "orladev/window/output_trap.h"

namespace {

std::string scratch;

// The machine once, with the installer's windows up; an error box is
// answered with Enter whenever the program waits.
bool power_on() {
  scratch = fuzz::power_on_installer("fuzz_copier_lines", 0x1C0D);
  std::strcpy(target_path, "C:\\KVX\\VRACE");
  show_bar_window();
  show_file_window();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  trap_copier_output();
  for (std::size_t i = 0; i < size; ++i) host::dos::console_out(data[i]);
  host::dos::console_out('\r');
  window_restore_output();
  process_incoming_char(' ');

  // The same bytes as a configuration file and as index records.
  fuzz::write_input(scratch + "/VRCE.$$$", data, size);
  ConfigFile record{};
  read_config_file("C:\\VRCE.$$$", record);
  for (std::size_t at = 0; at + kIndexRecordSize <= size; at += kIndexRecordSize) {
    std::uint8_t bytes[kIndexRecordSize];
    std::memcpy(bytes, data + at, kIndexRecordSize);
    const IndexRecord r = decode_index_record(bytes);
    if (std::strlen(r.filename) >= sizeof r.filename || std::strlen(r.target) >= sizeof r.target)
      __builtin_trap();
  }
  return 0;
}
