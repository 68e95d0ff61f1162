#include "installer/main_menu.h"

#include "installer/game_table_reader.h"
#include "installer/insopt.h"
#include "installer/install.h"
#include "orladev/dialog/options.h"

namespace {

bool reconfigure_offered() {
  return game_detected != 0 && write_configuration_file != 0;
}
bool boot_disk_offered() {
  return game_detected != 0 && create_boot_disk != 0;
}
bool readme_offered() {
  return readme_txt != 0;
}

}  // namespace

int main_menu_default_item() {
  const game_table::Table& table = insopt_table();
  int item = install_update_edition || table.sizes.empty() ? MENU_FULL : table.sizes.front().number;
  if (reconfigure_offered()) item = MENU_RECONFIGURE;
  if (boot_disk_offered() && previous_option == MENU_RECONFIGURE) item = MENU_BOOT_DISK;
  if (readme_offered() && (previous_option == MENU_BOOT_DISK ||
                           (previous_option == MENU_MEDIUM && create_boot_disk == 0))) {
    item = MENU_README;
  }
  return item;
}

int get_install_option() {
  options_init(-1, -1, -1);
  options_set_colors(0x47, 0x74, 0x4F, 0x74);
  if (install_update_edition) {
    options_add(MENU_FULL, 0, insopt_table().update_text.c_str());
  } else {
    for (const game_table::SizeItem& size : insopt_table().sizes)
      options_add(size.number, 0, game_table::size_menu_text(size).c_str());
  }
  if (reconfigure_offered()) options_add(MENU_RECONFIGURE, 0, "~Reconfigure Hardware Options");
  if (boot_disk_offered()) options_add(MENU_BOOT_DISK, 0, "~Create a Boot Diskette");
  if (readme_offered()) options_add(MENU_README, 0, "~Display README.TXT File");
  options_add(MENU_EXIT, 0, "E~xit to DOS");

  const char* title =
      install_update_edition ? "Select Update Option" : "Select Installation Option";
  previous_option = options_execute(main_menu_default_item(), title, nullptr);
  return previous_option;
}
