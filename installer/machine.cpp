#include "installer/machine.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/dos.h"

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

void installer_start_machine(const char* argv0) {
  if (!host::dos::configure_from_environment()) {
    std::fprintf(stderr, "install: a HOSTDOS_ setting is malformed; its default is used\n");
  }
  g_program_path = program_path_of(argv0);
}

const char* installer_program_path() { return g_program_path.c_str(); }
