// introplay: the intro and slide-show player.
//   introplay SCRIPT DRIVER TUNE[+]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/player_machine.h"
#include "host/printable.h"
#include "player/script.h"

namespace {

constexpr char kUsage[] =
    "usage: introplay SCRIPT DRIVER TUNE[+]\n"
    "  SCRIPT  the show: one picture or animation a line, with its fades and pauses\n"
    "  DRIVER  the music driver (for example FMMUS.DRV); a missing one plays no music\n"
    "  TUNE    the tune's digit; a '+' after it leaves the screen in graphics mode\n"
    "Names are DOS names on the drives of HOSTDOS_DRIVES (default: C: is the current\n"
    "folder). HOSTDOS_VIDEO chooses the display: sdl, term, png:DIR, video:FILE, none.\n"
    "Exit status: 0 the show ended or a key stopped it; 1 a file of the show could not\n"
    "be used (a line on standard error says which and why); 255 no script was named.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  host::dos::configure_from_environment();
  std::string error;
  if (!host::player_machine::start_frontend_from_environment(error)) {
    std::fprintf(stderr, "introplay: %s\n", host::printable(error).c_str());
    return 1;
  }
  std::uint8_t tail[129];
  MAKE_COMMAND_TAIL(argc - 1, argv + 1, tail);
  START(tail);
}
