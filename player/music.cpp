#include "player/music.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/frontend.h"
#include "host/player_machine.h"
#include "host/printable.h"
#include "player/driver_check.h"
#include "player/music_driver.h"
#include "player/palette.h"
#include "player/script.h"

std::uint16_t MUSICINSTALLED = 0;
const char* MUSIC_REFUSAL = "";

namespace {

IntroplayMusicDriver* g_driver = nullptr;
void* g_library = nullptr;
bool g_standin = false;
bool g_stopped = false;
std::string g_driver_folder;  // the driver's folder, handed to it

extern "C" void music_tick() {
  MUSIC_VBL();
}
extern "C" void driver_hook_timer(IntroplayTimerHandler handler, std::uint16_t rate_hz) {
  host::player_machine::hook_timer(handler, rate_hz);
}
extern "C" void driver_unhook_timer() {
  host::player_machine::unhook_timer();
}
static_assert(INTROPLAY_AUDIO_RATE == host::kAudioRate, "drivers make sound at the machine's rate");
extern "C" void driver_audio_out(const std::int16_t* frames, std::uint32_t count) {
  host::play_audio(frames, count);
}

void start_standin(const char* why) {
  MUSIC_REFUSAL = why;
  MUSICINSTALLED = 0;
  host::player_machine::hook_timer(MUSIC_VBL, 70);
  g_standin = true;
}

// Checks the driver file (player/driver_check.h) and only then loads it,
// through the descriptor that was checked, so the loader maps the very file
// the check read. The record the loader finds must be the one checked.
IntroplayMusicDriver* open_driver(const std::string& host_file, const char*& why) {
  player::DriverImage image;
  const int fd = player::open_checked_driver(host_file, image, why);
  if (fd < 0) return nullptr;
  void* library = player::load_checked_driver(fd, host_file);
  if (library == nullptr) {
    why = "not a music driver (cannot be loaded)";
    return nullptr;
  }
  auto* driver = static_cast<IntroplayMusicDriver*>(dlsym(library, INTROPLAY_DRIVER_SYMBOL));
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      reinterpret_cast<std::uintptr_t>(driver) != map->l_addr + image.record_address ||
      std::memcmp(driver->magic, INTROPLAY_DRIVER_MAGIC, 8) != 0 ||
      driver->version != INTROPLAY_DRIVER_VERSION || driver->size != sizeof(IntroplayMusicDriver) ||
      driver->init == nullptr || driver->play == nullptr || driver->stop == nullptr) {
    dlclose(library);
    why = "not a music driver";
    return nullptr;
  }
  g_library = library;
  return driver;
}

}  // namespace

void INITMUSIC() {
  MUSICINSTALLED = 0;
  g_driver = nullptr;
  g_stopped = false;
  g_standin = false;
  std::string host_file;
  if (MUSICNAME[0] == '\0' || !host::dos::host_path(MUSICNAME, host_file)) {
    start_standin("cannot be opened");
    return;
  }
  if (host_file.find('/') == std::string::npos)
    host_file = "./" + host_file;  // never a library search
  const char* why = "";
  IntroplayMusicDriver* driver = open_driver(host_file, why);
  if (driver == nullptr) {
    std::fprintf(stderr, "introplay: music driver %s not loaded: %s\n",
                 host::printable(MUSICNAME).c_str(), host::printable(why).c_str());
    start_standin(why);
    return;
  }
  driver->tick = music_tick;
  driver->hook_timer = driver_hook_timer;
  driver->unhook_timer = driver_unhook_timer;
  driver->audio_out = driver_audio_out;
  const std::size_t slash = host_file.rfind('/');
  g_driver_folder = slash == 0 ? "/" : host_file.substr(0, slash);
  driver->folder = g_driver_folder.c_str();
  host::player_machine::unhook_timer();
  driver->init();
  g_driver = driver;
  MUSICINSTALLED = 0xFFFF;
  MUSIC_REFUSAL = "";
  if (!host::player_machine::timer_hooked()) {
    // A driver that hooked no timer would leave every wait without a tick.
    host::player_machine::hook_timer(MUSIC_VBL, 70);
    g_standin = true;
  }
}

void MUSIC_PLAY(std::uint8_t tune) {
  if (MUSICINSTALLED != 0 && g_driver != nullptr) g_driver->play(tune);
}

void MUSIC_STOP() {
  if (MUSICINSTALLED != 0 && g_driver != nullptr && !g_stopped) {
    g_stopped = true;
    g_driver->stop();
    MUSICINSTALLED = 0;
  }
  // Whatever the driver left hooked, no tick outlives the stop.
  host::player_machine::unhook_timer();
  g_standin = false;
}
