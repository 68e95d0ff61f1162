#include "installer/insopt.h"

#include "installer/install.h"

#include "host/dos.h"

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

int insopt_before_install(int /*source_drive*/, const char* /*target_path*/) { return 0; }
int insopt_after_install(int /*source_drive*/, const char* /*target_path*/) { return 0; }

// This game has no boot diskette.
void create_boot_disk_routine() {}

std::int32_t program_block_size() {
  const std::uint16_t psp = host::dos::psp_segment();
  const std::uint8_t* header = host::dos::segment_pointer(static_cast<std::uint16_t>(psp - 1));
  if (header == nullptr) return 0;
  const std::int32_t paragraphs = header[3] | (header[4] << 8);
  return (paragraphs + 1) * 16;
}
