// libFuzzer target: the intro player's command tail and script interpreter,
// run for real on the headless machine and the virtual clock. The first byte
// gives the length of a command tail taken from the bytes after it; the rest
// is the script, played by PLAYSCRIPT with the real picture routines over a
// drive holding a picture, an animation and an imploded screen of each kind
// (and one damaged of each). After 600 ticks a key is held down, so every
// fade and pause ends; a program end (a damaged animation) is caught.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/fli_encode.h"
#include "codec/iff_encode.h"
#include "codec/implode.h"
#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "player/music.h"
#include "player/palette.h"
#include "player/script.h"
#include "player/services.h"

namespace {

struct ProgramEnded {
  int code;
};

constexpr int kKeyAfterTicks = 600;
int g_ticks = 0;

void tick_then_key() {
  MUSIC_VBL();
  if (++g_ticks == kKeyAfterTicks) host::keyboard::push_scan(0x39);
}

using Bytes = std::vector<std::uint8_t>;

void put(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The pictures of the show, small and quick to play.
void draw_pictures(const std::filesystem::path& dir) {
  Bytes pixels(64000);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i % 320 ^ i / 320);
  Bytes palette63(768);
  Bytes palette255(768);
  for (std::size_t i = 0; i < 768; ++i) {
    palette63[i] = static_cast<std::uint8_t>(i % 64);
    palette255[i] = static_cast<std::uint8_t>(i % 256);
  }
  Bytes lbm;
  codec::iff_encode_pbm(320, 200, pixels, palette255, lbm);
  put(dir / "A.LBM", lbm);
  lbm.resize(lbm.size() / 3);
  put(dir / "CUT.LBM", lbm);

  Bytes second = pixels;
  for (std::size_t i = 0; i < 3200; ++i) second[i * 20] ^= 0x55;
  const codec::FliSourceFrame frames[] = {
      {pixels, palette63}, {second, palette63}, {pixels, palette63}};
  Bytes fli;
  codec::fli_encode(frames, 2, fli);
  put(dir / "B.FLI", fli);
  fli.resize(fli.size() / 2);
  put(dir / "CUT.FLI", fli);

  Bytes plain(palette255);
  plain.insert(plain.end(), pixels.begin(), pixels.end());
  Bytes ims = codec::implode(plain, codec::ImplodeMode::binary, 4096);
  put(dir / "C.IMS", ims);
  ims.resize(ims.size() / 2);
  put(dir / "CUT.IMG", ims);
}

bool power_on() {
  host::use_virtual_clock();
  host::set_frontend(std::make_unique<host::HeadlessFrontEnd>());
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fuzz_playscript_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  draw_pictures(dir);
  host::dos::configure_drives("C=" + dir.string());
  SET_PLAYER_EXIT_HOOK([](int code) { throw ProgramEnded{code}; });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  if (size == 0) return 0;
  host::bios::reset();
  host::keyboard::reset();
  host::player_machine::reset();
  host::vga::load_default_palette();
  RESET_SERVICES();
  RESET_SCRIPT_STATE();
  VBLCOUNT = 0;

  // The command tail: length byte, text, CR, as DOS hands it over.
  const std::size_t tail_length = std::min<std::size_t>(data[0] % 128, size - 1);
  std::uint8_t tail[129] = {};
  tail[0] = static_cast<std::uint8_t>(tail_length);
  std::memcpy(tail + 1, data + 1, tail_length);
  tail[tail_length + 1] = '\r';
  INPUT_COMMLINE(tail);

  // The script, at most what the player reads of it.
  const std::size_t script_at = 1 + tail_length;
  const std::size_t script_size = std::min<std::size_t>(size - script_at, kScriptBytes - 1);
  const std::string dir = [] {
    std::string host;
    host::dos::host_path("C:\\", host);
    return host;
  }();
  put(std::filesystem::path(dir) / "SHOW.TXT",
      Bytes(data + script_at, data + script_at + script_size));
  std::strcpy(FILENAME, "SHOW.TXT");

  g_ticks = 0;
  host::player_machine::hook_timer(tick_then_key, 70);
  host::bios::set_video_mode(0x13);
  host::vga::load_default_palette();
  INSTALL_KEY();
  try {
    PLAYSCRIPT();
  } catch (const ProgramEnded&) {
  }
  MUSIC_STOP();
  RESET_SERVICES();
  return 0;
}
