#include "installer/insopt.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/printable.h"
#include "installer/configuration.h"
#include "installer/game_table_reader.h"
#include "installer/install.h"
#include "orladev/dialog/alert.h"
#include "orladev/system/files.h"

// Filled from the table in force (see insopt_use_table); the default
// directory is read by the installer's own start-up, so it starts out set.
char game_title[3][80] = {};
int game_lines = 0;
char game_detection_file_name[80] = "";
char insopt_default_target[80] = "C:\\KVX\\VRACE";
int write_configuration_file = -1;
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
char config_file_name[80] = "";
int config_size = 0;
int config_screens = 0;
ConfigMenu* config_list[game_table::kMaxScreens] = {};
int config_items[game_table::kMaxScreens] = {};
ConfigMenu config_menu[kConfigMenus] = {};
ConfigOption config_options[kConfigMenus][game_table::kMaxOptions] = {};
ConfigOption* const sound_menu = config_options[0];
char boards[game_table::kMaxDevices][20] = {};
int board_count = 0;

std::uint16_t* config_field_pointer(int index) {
  switch (index) {
    case 0:
      return &config_file.sound_card;
    case 1:
      return &config_file.speech_address;
    case 2:
      return &config_file.speech_irq;
    case 3:
      return &config_file.speech_drq;
    default:
      return index > 3 && index < game_table::kMaxFields ? &config_file.more[index - 4] : nullptr;
  }
}

namespace {

const game_table::Table* g_table = nullptr;

// Copies text into a fixed buffer, cut to fit (the table's checks keep it within).
template <std::size_t N>
void put(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

// The built-in table is in force from the start.
[[maybe_unused]] const bool builtin_in_force = [] {
  insopt_use_table(game_table::builtin());
  return true;
}();

}  // namespace

const game_table::Table& insopt_table() {
  return g_table != nullptr ? *g_table : game_table::builtin();
}

void insopt_use_table(const game_table::Table& table) {
  static game_table::Table held;
  if (&table != &held) held = table;
  g_table = &held;

  const std::vector<std::string>& title = install_update_edition ? held.update_title : held.title;
  game_lines = static_cast<int>(std::min<std::size_t>(title.size(), 3));
  for (int i = 0; i < 3; ++i)
    put(game_title[i], i < game_lines ? title[static_cast<std::size_t>(i)] : "");
  put(game_detection_file_name, held.detection_file);
  put(insopt_default_target, held.default_target);
  put(default_target_path, held.default_target);

  put(config_file_name, held.config_file);
  config_size = held.record_size;
  config_screens =
      static_cast<int>(std::min<std::size_t>(held.screens.size(), game_table::kMaxScreens));
  write_configuration_file = config_screens > 0 ? -1 : 0;
  int next = 0;
  for (int s = 0; s < game_table::kMaxScreens; ++s) {
    config_list[s] = nullptr;
    config_items[s] = 0;
  }
  for (int s = 0; s < config_screens; ++s) {
    const game_table::Screen& screen = held.screens[static_cast<std::size_t>(s)];
    config_list[s] = &config_menu[next];
    for (const game_table::Menu& m : screen.menus) {
      if (next >= kConfigMenus) break;
      ConfigMenu& menu = config_menu[next];
      ConfigOption* options = config_options[next];
      put(menu.name, m.heading);
      menu.num_options = static_cast<std::int16_t>(
          std::min<std::size_t>(m.options.size(), game_table::kMaxOptions));
      menu.base_x = static_cast<std::int16_t>(m.x);
      menu.base_y = static_cast<std::int16_t>(m.y);
      menu.config_field = config_field_pointer(m.field);
      menu.option = options;
      menu.config_dependency = m.depends_on >= 0 ? config_field_pointer(m.depends_on) : nullptr;
      menu.config_dependency_value = m.depends_value;
      for (int k = 0; k < menu.num_options; ++k) {
        const game_table::Option& o = m.options[static_cast<std::size_t>(k)];
        options[k] = ConfigOption{o.value, static_cast<std::uint16_t>(o.grey ? 1 : 0), nullptr, {}};
        put(options[k].name, o.name);
      }
      ++config_items[s];
      ++next;
    }
  }
  board_count =
      static_cast<int>(std::min<std::size_t>(held.devices.size(), game_table::kMaxDevices));
  for (int i = 0; i < board_count; ++i) put(boards[i], held.devices[static_cast<std::size_t>(i)]);
}

int insopt_before_configuration(int /*screen*/, int /*just_installed*/,
                                const char* /*target_path*/) {
  return 0;
}

int insopt_after_configuration(int /*screen*/, int /*just_installed*/,
                               const char* /*target_path*/) {
  const game_table::Table& table = insopt_table();
  if (!install_update_edition || startup_free_memory >= table.update_memory) return 0;
  char have[80];
  char need[80];
  std::snprintf(have, sizeof have, "Your system has only %6ld bytes of free conventional memory",
                static_cast<long>(startup_free_memory));
  std::snprintf(need, sizeof need, "available, and %s requires %6ld bytes.",
                table.start_command.c_str(), static_cast<long>(table.update_memory));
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

TableLoad insopt_load_table(const std::string& directory, std::string& message) {
  const std::string path = directory + game_table::kTableFileName;
  if (fileio_exist(path.c_str()) == 0) return TableLoad::kNone;
  host::dos::Handle handle = -1;
  if (!host::dos::open(path, host::dos::Access::kRead, handle)) {
    message = path + ": cannot be opened";
    return TableLoad::kRefused;
  }
  std::string text;
  char chunk[4096];
  bool read_ok = true;
  for (;;) {
    std::size_t done = 0;
    if (!host::dos::read(handle, chunk, sizeof chunk, done)) {
      read_ok = false;
      break;
    }
    if (done == 0) break;
    text.append(chunk, done);
    if (text.size() > game_table::kMaxTableBytes) break;
  }
  host::dos::close(handle);
  if (!read_ok) {
    message = path + ": cannot be read";
    return TableLoad::kRefused;
  }
  game_table::Table table;
  game_table::Problem problem;
  if (!game_table::read_table(text, table, problem)) {
    message = game_table::describe(path, problem);
    return TableLoad::kRefused;
  }
  insopt_use_table(table);
  return TableLoad::kLoaded;
}

// ---- the closing step ------------------------------------------------------------

namespace {

bool exists_here(const std::string& name) {
  return fileio_exist(name.c_str()) != 0;
}

// The variant letter of a device value; 0 for a device with none.
char letter_of(const game_table::Table& table, int value) {
  for (const game_table::Variant& v : table.variants)
    if (v.value == value) return v.letter;
  return 0;
}

bool copy_wanted(game_table::CopyWhen when) {
  switch (when) {
    case game_table::CopyWhen::kAlways:
      return true;
    case game_table::CopyWhen::kFull:
      return installnum == 1;
    case game_table::CopyWhen::kFullOrMedium:
      return installnum != 3;
    case game_table::CopyWhen::kConfigured:
      return doneconfig != 0;
  }
  return false;
}

// The size an earlier run installed, told by the files here: the first size
// whose marker is present, else the last size.
int installed_size(const game_table::Table& table) {
  for (const game_table::SizeItem& size : table.sizes)
    if (!size.marker.empty() && exists_here(size.marker)) return size.number;
  return table.sizes.empty() ? 3 : table.sizes.back().number;
}

}  // namespace

std::string closing_copy_command(const std::string& game_dir, char letter, int row) {
  const game_table::Copy& copy = insopt_table().copies.at(static_cast<std::size_t>(row));
  return "COPY " + game_dir + "\\" + letter + copy.source + " " + game_dir + "\\" + copy.installed +
         " >NUL";
}

std::string closing_copy_command(const std::string& game_dir, int variant, int row) {
  std::string letters;
  for (const game_table::Variant& v : insopt_table().variants)
    if (letters.find(v.letter) == std::string::npos) letters += v.letter;
  return closing_copy_command(game_dir, letters.at(static_cast<std::size_t>(variant)), row);
}

void insopt_program_exit(int game_present, const char* target) {
  const game_table::Table& table = insopt_table();
  std::string game_dir;
  if (!host::dos::full_path(target, game_dir)) game_dir = target;
  if (game_dir.size() > 79) game_dir.resize(79);

  if (installnum == 0) installnum = installed_size(table);
  if (game_present == 0) {
    std::printf(install_update_edition ? "%s has NOT YET been updated.\n"
                                       : "%s has NOT YET been installed.\n",
                table.game_name.c_str());
    return;
  }

  // Without a configuration step in this run the device is the one the game
  // already has; a game without a configuration file keeps its files as
  // they are rather than get the first device's.
  const std::uint16_t* device = config_field_pointer(table.device_field);
  int device_value = device != nullptr ? *device : -1;
  if (doneconfig == 0) {
    ConfigFile existing{};
    const std::uint16_t* field = nullptr;
    if (read_config_file(config_file_path(game_dir.c_str()), existing) == ConfigRead::kRead) {
      const ConfigFile held = config_file;
      config_file = existing;
      field = config_field_pointer(table.device_field);
      device_value = field != nullptr ? *field : -1;
      config_file = held;
    } else {
      device_value = -1;
    }
  }
  const char letter = device_value >= 0 ? letter_of(table, device_value) : 0;
  if (letter != 0) {
    for (std::size_t row = 0; row < table.copies.size(); ++row) {
      if (copy_wanted(table.copies[row].when))
        host::dos::run_command(closing_copy_command(game_dir, letter, static_cast<int>(row)));
    }
  }

  if (doneconfig != 0) {
    if (!table.preference_file.empty() && !exists_here(table.preference_file)) {
      cpu_detect_type();
      const int slot = game_table::cpu_slot(cpu_type);
      // A processor without a source of its own gets no preference file.
      if (slot >= 0 && !table.preference_sources[slot].empty()) {
        host::dos::run_command("copy " + table.preference_sources[slot] + " " +
                               table.preference_file + " >NUL");
      }
    }
    for (const game_table::SizeItem& size : table.sizes) {
      if (size.number == installnum && !size.start_source.empty() && !table.start_file.empty())
        host::dos::run_command("copy " + size.start_source + " " + table.start_file + " >NUL");
    }
  }

  const char* name = table.game_name.c_str();
  const char* command = table.start_command.c_str();
  std::printf("%s is now ready to play.\n\n", name);
  std::printf("To play NOW, type:\n");
  std::printf("%s\n\n", command);
  std::printf("To play LATER, type:\n");
  std::printf("cd %s\n", host::printable(game_dir).c_str());
  std::printf("%s\n\n", command);
}
