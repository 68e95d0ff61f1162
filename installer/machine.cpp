#include "installer/machine.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "host/dos.h"
#include "host/text_machine.h"

namespace {

std::string g_program_path;

std::string program_path_of(const char* argv0) {
  if (argv0 != nullptr) {
    if (std::optional<std::string> dos = host::dos::dos_path_of_host(argv0)) return *dos;
  }
  const int drive = host::dos::current_drive();
  std::string directory;
  host::dos::current_directory(host::dos::kDefaultDrive, directory);
  std::string path(1, static_cast<char>('A' + drive));
  path += ":\\";
  if (!directory.empty()) path += directory + "\\";
  return path + "INSTALL.EXE";
}

}  // namespace

void installer_start_dos(int argc, char** argv) {
  // A setting not taken has been reported, with the default it gives way to.
  host::dos::configure_from_environment();
  g_program_path = program_path_of(argc > 0 ? argv[0] : nullptr);
}

void installer_start_front_end(int argc, char** argv) {
  host::start_text_machine(argc, argv);
}

void installer_start_machine(int argc, char** argv) {
  installer_start_dos(argc, argv);
  installer_start_front_end(argc, argv);
}

const char* installer_program_path() {
  return g_program_path.c_str();
}
