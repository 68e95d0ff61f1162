// libFuzzer target: the installer's hardware step, the configuration file
// VRCE.$$$ and the sound-device dialog, driven by keys. The first byte says
// what lies in the game's folder: FFh no file, FEh a folder of that name,
// anything else a file of that many of the following bytes (fewer when the
// input ends). Each byte after the file is a key, through the table below
// (arrows, Tab, Space, Enter, Esc, the device letters, Alt letters and the
// buttons' letters). When the keys run out, Esc and then Enter for ever
// answer what waits, so every run ends.
//
// After the step:
//  - the fields the dialog does not edit are the record as read (zero when
//    the file was missing, short or a folder), the device field is the one
//    read or a device of the menu;
//  - written: the file holds exactly the record the step ended with;
//  - not written: what was in the folder is there unchanged;
//  - no temporary file is left and the text screen is as it was.
#include "installer/configuration.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/installer_machine.h"
#include "host/bios.h"
#include "host/keyboard.h"
#include "installer/insopt.h"
#include "installer/install.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;
using host::keyboard::KeyWord;

constexpr std::uint8_t kNoFile = 0xFF;
constexpr std::uint8_t kFolder = 0xFE;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kEscape = 0x011B;

// BIOS key words (scan code high, character low): Enter, Esc, Space, Tab,
// Shift-Tab; Up, Down, Left, Right, Home, End, PgUp, PgDn; P p A a S s R r;
// Alt-P, Alt-A, Alt-S, Alt-R; Y N O C; grey Up, grey Down, keypad Enter.
constexpr KeyWord kKeys[] = {kEnter, kEscape, 0x3920, 0x0F09, 0x0F00, 0x4800, 0x5000, 0x4B00,
                             0x4D00, 0x4700,  0x4F00, 0x4900, 0x5100, 0x1950, 0x1970, 0x1E41,
                             0x1E61, 0x1F53,  0x1F73, 0x1352, 0x1372, 0x1900, 0x1E00, 0x1F00,
                             0x1300, 0x1559,  0x314E, 0x184F, 0x2E43, 0x48E0, 0x50E0, 0xE00D};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

std::string game_dir;
const std::uint8_t* g_keys = nullptr;
std::size_t g_key_count = 0;
std::size_t g_next_key = 0;

KeyWord next_key() {
  const std::size_t at = g_next_key++;
  if (at < g_key_count) return kKeys[g_keys[at] % kKeyCount];
  return at == g_key_count ? kEscape : kEnter;
}

bool power_on() {
  game_dir = fuzz::power_on_installer("fuzz_configuration", next_key) + "/GAME";
  std::strcpy(target_path, "C:\\GAME");
  return true;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

std::uint16_t field(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

std::vector<std::string> folder() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(game_dir)) names.push_back(e.path().filename());
  return names;
}

std::vector<std::uint8_t> text_screen() {
  const std::uint8_t* cells = host::bios::segment_memory(host::bios::kColorTextSegment);
  return std::vector<std::uint8_t>(cells, cells + 80 * 25 * 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  fs::remove_all(game_dir);
  fs::create_directories(game_dir);
  const std::string name = game_dir + "/" + config_file_name;
  const std::uint8_t what = size > 0 ? data[0] : kNoFile;
  std::vector<std::uint8_t> file;
  std::size_t keys_at = size > 0 ? 1 : 0;
  if (what == kFolder) {
    fs::create_directories(name + "/KEEP");
  } else if (what != kNoFile) {
    const std::size_t length = std::min<std::size_t>(what, size - 1);
    file.assign(data + 1, data + 1 + length);
    fuzz::write_input(name, file.data(), file.size());
    keys_at += length;
  }
  g_keys = data + keys_at;
  g_key_count = size - keys_at;
  g_next_key = 0;
  host::keyboard::flush();

  // The record the step starts from: the file's first record, or zeros.
  const std::size_t record = static_cast<std::size_t>(config_size);
  ConfigFile read{};
  const bool whole = what != kFolder && what != kNoFile && file.size() >= record;
  if (whole) {
    read = ConfigFile{field(file, 0), field(file, 1), field(file, 2), field(file, 3)};
    for (std::size_t i = 4; i < record / 2; ++i) read.more[i - 4] = field(file, i);
  }
  config_file = ConfigFile{};
  const std::vector<std::uint8_t> screen_before = text_screen();

  const int result = configuration();

  check(config_file.speech_address == read.speech_address);
  check(config_file.speech_irq == read.speech_irq);
  check(config_file.speech_drq == read.speech_drq);
  check(std::memcmp(config_file.more, read.more, sizeof read.more) == 0);
  bool device = config_file.sound_card == read.sound_card;
  for (int k = 0; k < config_menu[0].num_options; ++k)
    device = device || config_file.sound_card == config_menu[0].option[k].file_value;
  check(device);

  if (result == 0) {
    check(folder() == std::vector<std::string>{config_file_name});
    const std::vector<std::uint8_t> after = file_bytes(name);
    check(after.size() == record);
    ConfigFile written{};
    check(read_config_file(config_file_path(target_path), written) == ConfigRead::kRead);
    check(std::memcmp(&written, &config_file, sizeof written) == 0);
  } else {
    check(result == 1);
    if (what == kNoFile) {
      check(folder().empty());
    } else if (what == kFolder) {
      check(folder() == std::vector<std::string>{config_file_name});
      check(fs::is_directory(name + "/KEEP"));
    } else {
      check(folder() == std::vector<std::string>{config_file_name});
      check(file_bytes(name) == file);
    }
  }
  check(text_screen() == screen_before);
  return 0;
}
