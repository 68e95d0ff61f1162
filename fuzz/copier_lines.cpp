// libFuzzer target: the copier's console output as the installer takes it.
// Every byte goes through the console-output trap to the installer's line
// routines (file window, progress bars, disk and error boxes) on the
// headless machine; the configuration-file and index-record readers get the
// same bytes too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "installer/configuration.h"
#include "installer/copier_run.h"
#include "installer/index_record.h"
#include "installer/install.h"
#include "installer/progress.h"
#include "orladev/orladev.h"
#include "orladev/window/output_trap.h"

namespace {

std::string scratch;

// The machine once: headless on the virtual clock, an error box answered by
// a key whenever the program waits, the installer's windows up.
bool power_on() {
  host::use_virtual_clock();
  auto fe = std::make_unique<host::HeadlessFrontEnd>();
  fe->set_idle_timeout(1000);
  fe->set_idle_handler([] { host::keyboard::push_key(0x1C0D); });
  host::set_frontend(std::move(fe));
  host::bios::reset();
  host::keyboard::reset();
  scratch =
      (std::filesystem::temp_directory_path() / ("fuzz_copier_lines_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(scratch);
  host::dos::configure_drives("C=" + scratch);
  screen_init_text(3);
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
  {
    std::ofstream(scratch + "/VRCE.$$$", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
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
