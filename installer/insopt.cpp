#include "installer/insopt.h"

#include <cstdio>
#include <string>

#include "host/dos.h"
#include "host/printable.h"
#include "installer/configuration.h"
#include "installer/install.h"
#include "orladev/dialog/alert.h"
#include "orladev/system/files.h"

const char game_title[3][80] = {
    "Halvorn",
    "Velora",
#ifdef INSTALL_EDITION_UPDATE
    "Trackstar Update Disk",
#else
    "Trackstar",
#endif
};
const int game_lines = 3;
const char game_detection_file_name[80] = "VR.EXE";
const char insopt_default_target[80] = "C:\\KVX\\VRACE";
const int write_configuration_file = -1;
const int create_boot_disk = 0;

const char insopt_company_line[] = "Halvorn Hard Disk Installation Utility";
const char insopt_version_format[] = "Ver %s, Lib %s, by Quellor";
const char insopt_maker_line[] = "Copyright (c) Halvorn";
const char install_version[] = "1.06";

std::int32_t startup_free_memory = 0;

int insopt_before_install(int /*source_drive*/, const char* /*target_path*/) {
  return 0;
}
int insopt_after_install(int /*source_drive*/, const char* /*target_path*/) {
  return 0;
}

// This game has no boot diskette.
void create_boot_disk_routine() {}

std::int32_t program_block_size() {
  const std::uint16_t psp = host::dos::psp_segment();
  const std::uint8_t* header = host::dos::segment_pointer(static_cast<std::uint16_t>(psp - 1));
  if (header == nullptr) return 0;
  const std::int32_t paragraphs = header[3] | (header[4] << 8);
  return (paragraphs + 1) * 16;
}

// ---- sound configuration -------------------------------------------------------

ConfigFile config_file = {0, 0, 0, 0};
const char config_file_name[80] = "VRCE.$$$";
const int config_size = 8;
const int config_screens = 1;
ConfigOption sound_menu[4] = {
    {0, 0, nullptr, "~P.C Speaker"},
    {1, 0, nullptr, "~AdLib sound card"},
    {2, 0, nullptr, "~SoundBlaster"},
    {3, 0, nullptr, "~Roland MT-32/LAPC-1"},
};
ConfigMenu config_menu[1] = {
    {"Sound Device:", 4, 24, 2, &config_file.sound_card, sound_menu, nullptr, 0},
};
ConfigMenu* const config_list[] = {config_menu};
const int config_items[] = {1};
const char boards[4][20] = {"- P.C Speaker -", "- AdLib Board -", "- SoundBlaster -",
                            "- Roland board -"};

int insopt_before_configuration(int /*screen*/, int /*just_installed*/,
                                const char* /*target_path*/) {
  return 0;
}

namespace {

constexpr std::int32_t kMemoryNeeded = 600000;

}  // namespace

int insopt_after_configuration(int /*screen*/, int /*just_installed*/,
                               const char* /*target_path*/) {
  if (!install_update_edition || startup_free_memory >= kMemoryNeeded) return 0;
  char have[80];
  char need[80];
  std::snprintf(have, sizeof have, "Your system has only %6ld bytes of free conventional memory",
                static_cast<long>(startup_free_memory));
  std::snprintf(need, sizeof need, "available, and VRCE requires %6ld bytes.",
                static_cast<long>(kMemoryNeeded));
  dialog_newsay(-1, -1);
  dialog_say(-1, "MEMORY WARNING!");
  for (const char* line : {" ", static_cast<const char*>(have), static_cast<const char*>(need),
                           "Please consult the Technical Supplement for methods of",
                           "increasing the amount of avaliable memory.",
                           "To make a bootable system disk type BOOTMAKE",
                           "when you return to the Dos prompt.", " "}) {
    dialog_say(1, line);
  }
  WindowBox box;
  dialog_sayit(1, &box);
  return 0;
}

// ---- the closing step ------------------------------------------------------------

namespace {

struct CopyRow {
  const char* sources[3];  // b (speaker), a (AdLib and SoundBlaster), r (Roland)
  const char* installed;
};
constexpr CopyRow kSoundDriver = {{"\\bsound.BIN ", "\\asound.BIN ", "\\rsound.BIN "},
                                  "\\xsound.bin "};
constexpr CopyRow kIntroMusic = {{"\\bintro.bin ", "\\aintro.bin ", "\\rintro.bin "},
                                 "\\xintro.bin "};
constexpr CopyRow kInGameMusic = {{"\\bingame.bin ", "\\aingame.bin ", "\\ringame.bin "},
                                  "\\xingame.bin "};
constexpr CopyRow kCreditsMusic = {{"\\bcredit.bin ", "\\acredit.bin ", "\\rcredit.bin "},
                                   "\\xcredit.bin "};

// Variant of a sound device: 0 b, 1 a, 2 r; -1 for a device with none.
int variant_of(int sound_card) {
  switch (sound_card) {
    case 0:
      return 0;
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return -1;
  }
}

bool exists_here(const char* name) {
  return fileio_exist(name) != 0;
}

}  // namespace

std::string closing_copy_command(const std::string& game_dir, int variant, int row) {
  static constexpr const CopyRow* kRows[] = {&kSoundDriver, &kIntroMusic, &kInGameMusic,
                                             &kCreditsMusic};
  const CopyRow& r = *kRows[row];
  return "COPY " + game_dir + r.sources[variant] + game_dir + r.installed + ">NUL";
}

void insopt_program_exit(int game_present, const char* target) {
  std::string game_dir;
  if (!host::dos::full_path(target, game_dir)) game_dir = target;
  if (game_dir.size() > 79) game_dir.resize(79);

  if (installnum == 0)
    installnum = exists_here("rintro.bin") ? 1 : exists_here("crash01.dat") ? 2 : 3;
  if (game_present == 0) {
    std::printf(install_update_edition ? "VELORA TRACKSTAR has NOT YET been updated.\n"
                                       : "VELORA TRACKSTAR has NOT YET been installed.\n");
    return;
  }

  // Without a configuration step in this run the device is the one the game
  // already has; a game without a configuration file keeps its files as
  // they are rather than get the speaker's.
  int sound_card = config_file.sound_card;
  if (doneconfig == 0) {
    ConfigFile existing{};
    sound_card = read_config_file(config_file_path(game_dir.c_str()), existing) == ConfigRead::kRead
                     ? existing.sound_card
                     : -1;
  }
  const int variant = variant_of(sound_card);
  if (variant >= 0) {
    const bool wanted[4] = {true, installnum == 1, installnum != 3, doneconfig != 0};
    for (int row = 0; row < 4; ++row) {
      if (wanted[row]) host::dos::run_command(closing_copy_command(game_dir, variant, row));
    }
  }

  if (doneconfig != 0) {
    if (!exists_here("vrprefs.dat")) {
      cpu_detect_type();
      // An 8086 has no preference file of its own.
      if (cpu_type != 86)
        host::dos::run_command("copy vrprefs." + std::to_string(cpu_type) + " vrprefs.dat >NUL");
    }
    static constexpr const char* kBatchFiles[] = {"full", "med", "small"};
    if (installnum >= 1 && installnum <= 3) {
      host::dos::run_command(std::string("copy ") + kBatchFiles[installnum - 1] +
                             ".bat vrce.bat >NUL");
    }
  }

  std::printf("VELORA TRACKSTAR is now ready to play.\n\n");
  std::printf("To play NOW, type:\n");
  std::printf("VRCE\n\n");
  std::printf("To play LATER, type:\n");
  std::printf("cd %s\n", host::printable(game_dir).c_str());
  std::printf("VRCE\n\n");
}
