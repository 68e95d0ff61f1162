// The installer's machine for the fuzz targets that drive its screens:
// headless on the virtual clock, every wait for input answered by `key`
// (Enter answers boxes, Space pages a viewer on) or by the key `next_key`
// gives, the text screen up and drive C: a scratch folder of this process.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "orladev/orladev.h"
#include "tests/host/headless_machine.h"

namespace fuzz {

// Drive C: as a scratch folder of this process, and the text screen up; the
// host folder of drive C:.
inline std::string installer_drive(const char* name) {
  const std::string scratch = (std::filesystem::temp_directory_path() /
                               (std::string(name) + "_" + std::to_string(::getpid())))
                                  .string();
  std::filesystem::create_directories(scratch);
  host::dos::configure_drives("C=" + scratch);
  screen_init_text(3);
  return scratch;
}

// Powers the machine on and returns the host folder of drive C:, every wait
// answered by `key`.
inline std::string power_on_installer(const char* name, std::uint16_t key) {
  host::HeadlessFrontEnd* fe = host_test::power_on_headless();
  fe->set_idle_timeout(1000);
  fe->set_idle_handler([key] { host::keyboard::push_key(key); });
  return installer_drive(name);
}

// The same with a key script: a wait for input with no key waiting gets the
// key `next_key` returns, so no key of the script is lost to a full buffer.
inline std::string power_on_installer(const char* name,
                                      std::function<host::keyboard::KeyWord()> next_key) {
  host::HeadlessFrontEnd* fe = host_test::power_on_headless();
  fe->set_idle_timeout(1000);
  fe->set_idle_handler([next_key = std::move(next_key)] {
    if (host::keyboard::queued_keys() == 0) host::keyboard::push_key(next_key());
  });
  return installer_drive(name);
}

// Writes the fuzz input as a file of the scratch folder.
inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
