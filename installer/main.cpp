// install / update: the hard-disk installer. It takes no arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "installer/insopt.h"
#include "installer/install.h"
#include "installer/machine.h"
#include "orladev/system/memory.h"

int main(int argc, char** argv) {
  installer_start_dos(argc, argv);
  // The installer's own directory: argv[0] cut right after its last backslash.
  const char* program = installer_program_path();
  const char* last = std::strrchr(program, '\\');
  const std::size_t keep = last != nullptr ? static_cast<std::size_t>(last - program + 1) : 0;
  if (keep < sizeof run_path) {
    std::memcpy(run_path, program, keep);
    run_path[keep] = '\0';
  }
  // The game table beside the installer; a bad one is refused before the
  // screen is touched.
  std::string refusal;
  if (insopt_load_table(run_path, refusal) == TableLoad::kRefused) {
    std::fprintf(stderr, "%s: %s\n", install_update_edition ? "update" : "install",
                 refusal.c_str());
    return 2;
  }
  installer_start_front_end(argc, argv);
  if (install_update_edition) startup_free_memory = program_block_size() + mem_get_avail();
  install();
  return 0;
}
