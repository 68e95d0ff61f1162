#include "installer/main_menu.h"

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
  int item = MENU_FULL;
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
    options_add(MENU_FULL, 0, "~Update Installation ");
  } else {
    options_add(MENU_FULL, 0, "~Full Game Installation (6.28 Mb Disk Space)");
    options_add(MENU_MEDIUM, 0, "~Medium Game Installation (3.77 Mb Disk Space)");
    options_add(MENU_SMALL, 0, "~Small Game Installation (2.19 Mb Disk Space)");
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
