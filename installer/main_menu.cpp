// TEMPORARY main menu, to be replaced by the option-menu version: a plain
// box listing the offered items, chosen by their number keys. Escape or x
// leaves; r shows README.TXT when it is offered.
#include "installer/main_menu.h"

#include "installer/install.h"
#include "installer/insopt.h"
#include "orladev/system/keys.h"
#include "orladev/system/mouse.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"

int main_menu() {
  struct Item {
    int number;
    int key;
    const char* text;
    bool offered;
  };
  const Item items[] = {
      {1, '1', install_update_edition ? "1  Update Installation" : "1  Full Game Installation", true},
      {2, '2', "2  Medium Game Installation", !install_update_edition},
      {3, '3', "3  Small Game Installation", !install_update_edition},
      {4, '4', "4  Reconfigure Hardware Options",
       game_detected != 0 && write_configuration_file != 0},
      {10, 'R', "R  Display README.TXT File", readme_txt != 0},
      {15, 'X', "X  Exit to DOS", true},
  };
  WindowBox box;
  mouse_hide();
  window_define(&box, 20, 6, 58, 15, 0x47, -1, -1);
  window_title(&box, install_update_edition ? "Select Update Option" : "Select Installation Option",
               0x74, 0x47);
  int line = 0;
  for (const Item& item : items) {
    if (item.offered) window_show(&box, 1, line++, item.text);
  }
  mouse_show();
  int result = -1;
  while (result < 0) {
    const int key = keys_fix_alt(keys_get());
    if (key == KEY_ESC) result = 0;
    for (const Item& item : items) {
      if (item.offered && key == item.key) result = item.number;
    }
  }
  window_destroy(&box);
  previous_option = result;
  return result;
}
