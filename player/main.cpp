// introplay: the intro and slide-show player.
//   introplay SCRIPT DRIVER TUNE[+]
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/dos.h"
#include "host/player_machine.h"
#include "player/script.h"

int main(int argc, char** argv) {
  host::dos::configure_from_environment();
  std::string error;
  if (!host::player_machine::start_frontend_from_environment(error)) {
    std::fprintf(stderr, "introplay: %s\n", error.c_str());
    return 1;
  }
  std::uint8_t tail[129];
  MAKE_COMMAND_TAIL(argc - 1, argv + 1, tail);
  START(tail);
}
