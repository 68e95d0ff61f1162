// Steps of the installer that are still being built. Each one returns to the
// main menu without doing anything; delete a function here when its real
// version lands in its own module.
#include <cstdio>

#include "installer/insopt.h"
#include "installer/install.h"

// The sound-device dialog and the configuration file.
void configuration() {}

// The closing step: without the driver copies yet, only the closing text.
void insopt_program_exit(int game_present, const char* /*target_path*/) {
  if (game_present == 0) {
    std::printf(install_update_edition ? "VELORA TRACKSTAR has NOT YET been updated.\n"
                                       : "VELORA TRACKSTAR has NOT YET been installed.\n");
  }
}
