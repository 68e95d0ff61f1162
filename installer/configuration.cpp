// The hardware configuration step: the screens of the game's configuration
// table as check-box dialogs, each confirmed with "Is this correct ?", and
// the configuration file that stores the choices.
#include "installer/configuration.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/dos.h"
#include "installer/install.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"
#include "orladev/orladev.h"

int temp_config_num_items = 0;
ConfigMenu* temp_config_menu_pointer = nullptr;
int start_menu = 0;
int start_option = 0;

namespace {

constexpr std::size_t kMaxRecord = 64;
constexpr std::int32_t kDialogWorkspace = 4096;
constexpr std::int32_t kDefaultWorkspace = 1024;

bool menu_shown(const ConfigMenu& menu) {
  return menu.config_dependency == nullptr ||
         *menu.config_dependency == menu.config_dependency_value;
}

// The record as the file holds it: the fields one after another, little-endian.
void record_bytes(const ConfigFile& record, std::uint8_t* out) {
  std::memset(out, 0, kMaxRecord);
  const std::uint16_t fields[4] = {record.sound_card, record.speech_address, record.speech_irq,
                                   record.speech_drq};
  for (std::size_t i = 0; i < kMaxRecord / 2; ++i) {
    const std::uint16_t value = i < 4 ? fields[i] : record.more[i - 4];
    out[2 * i] = static_cast<std::uint8_t>(value);
    out[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
}

ConfigFile record_of(const std::uint8_t* bytes) {
  auto field = [bytes](std::size_t i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  ConfigFile record{field(0), field(1), field(2), field(3)};
  for (std::size_t i = 4; i < kMaxRecord / 2; ++i) record.more[i - 4] = field(i);
  return record;
}

std::size_t record_size() {
  return static_cast<std::size_t>(config_size) <= kMaxRecord ? static_cast<std::size_t>(config_size)
                                                             : kMaxRecord;
}

bool write_all(host::dos::Handle handle, const std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  return host::dos::write(handle, bytes, size, done) && done == size;
}

// The screen's dialog; null when it could not be created. `ended` is the
// item the dialog ended on.
DialogBox* run_screen_dialog(ConfigMenu* menus, int count, DialogItem*& ended,
                             DialogItem*& cancel) {
  DialogBox* dialog = dialog_create_default();
  if (dialog == nullptr) return nullptr;
  dialog_center_message(dialog, "Hardware Setup Options:");
  dialog_add_blank(dialog);
  DialogItem* focus = nullptr;
  for (int m = 0; m < count; ++m) {
    ConfigMenu& menu = menus[m];
    if (!menu_shown(menu)) continue;
    dialog_add_message(dialog, menu.base_x, menu.base_y, menu.name);
    for (int k = 0; k < menu.num_options; ++k) {
      ConfigOption& option = menu.option[k];
      const int checked =
          menu.config_field != nullptr && *menu.config_field == option.file_value ? 1 : 0;
      option.dialog_item =
          dialog_add_checkbox(dialog, menu.base_x, menu.base_y + 1 + k, checked, option.name, m);
      if (option.dialog_item != nullptr && option.grey_out != 0)
        dialog_grey_checkbox(option.dialog_item);
      if (m == start_menu && k == start_option) focus = option.dialog_item;
    }
  }
  dialog_add_blank(dialog);
  dialog_center_message(dialog, "Use ARROW keys and SPACE bar to select.  Press ENTER when done.");
  DialogItem* ok = dialog_ok_button(dialog);
  cancel = dialog_cancel_button(dialog);
  dialog->cancel_item = cancel;
  dialog_set_checkbox_callback(dialog, checkbox_callback);
  dialog_error = 0;
  ended = dialog_execute(dialog, nullptr, focus, ok);
  return dialog;
}

}  // namespace

std::string config_file_path(const char* target) {
  std::string path = std::string(target) + "\\" + config_file_name;
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

ConfigRead read_config_file(const std::string& path, ConfigFile& record) {
  host::dos::Handle handle = -1;
  if (!host::dos::open(path, host::dos::Access::kRead, handle)) return ConfigRead::kNotOpened;
  std::uint8_t bytes[kMaxRecord] = {};
  std::size_t done = 0;
  const bool whole = host::dos::read(handle, bytes, record_size(), done) && done == record_size();
  host::dos::close(handle);
  if (!whole) return ConfigRead::kNotRead;
  record = record_of(bytes);
  return ConfigRead::kRead;
}

ConfigWrite write_config_file(const std::string& path, const ConfigFile& record) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('\\');
  const std::string temporary =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                               : path) +
      ".$$N";
  std::uint8_t bytes[kMaxRecord];
  record_bytes(record, bytes);
  host::dos::Handle handle = -1;
  if (!host::dos::create(temporary, 0, handle)) return ConfigWrite::kNotOpened;
  const bool written = write_all(handle, bytes, record_size());
  const bool closed = host::dos::close(handle);
  if (!written || !closed) {
    host::dos::delete_file(temporary);
    return ConfigWrite::kNotWritten;
  }
  // A file that cannot be replaced is one that cannot be opened for writing.
  host::dos::delete_file(path);
  if (!host::dos::rename(temporary, path)) {
    host::dos::delete_file(temporary);
    return ConfigWrite::kNotOpened;
  }
  return ConfigWrite::kWritten;
}

int configuration() {
  int written = 0;
  const std::string path = config_file_path(target_path);
  // A short or unreadable file leaves the record as it was: a record is
  // taken whole or not at all.
  if (fileio_exist(path.c_str()) != 0) {
    switch (read_config_file(path, config_file)) {
      case ConfigRead::kNotOpened:
        dialog_alert_ok("Failed to open configuration file.", nullptr, nullptr, nullptr);
        break;
      case ConfigRead::kNotRead:
        dialog_alert_ok("Failed to read configuration file.", nullptr, nullptr, nullptr);
        break;
      case ConfigRead::kRead:
        break;
    }
  }

  bool go_on = true;
  for (int s = 0; s < config_screens && go_on; ++s) {
    if (insopt_before_configuration(s, just_installed, target_path) != 0) go_on = false;
    if (go_on && config_list[s] != nullptr &&
        config_hardware_dialog(config_list[s], config_items[s]) != 0) {
      go_on = false;
    }
    if (go_on && insopt_after_configuration(s, just_installed, target_path) != 0) go_on = false;
  }

  if (go_on) {
    switch (write_config_file(path, config_file)) {
      case ConfigWrite::kNotOpened:
        dialog_alert_ok("Failed to open configuration file.", nullptr, nullptr, nullptr);
        break;
      case ConfigWrite::kNotWritten:
        dialog_alert_ok("Failed to write configuration file.", nullptr, nullptr, nullptr);
        break;
      case ConfigWrite::kWritten:
        written = 1;
        dialog_alert_ok("Configuration File Written", nullptr, nullptr, nullptr);
        break;
    }
  }
  const int result = written != 0 ? 0 : 1;
  if (result != 0) previous_option = 1;
  return result;
}

int config_hardware_dialog(ConfigMenu* menus, int count) {
  temp_config_num_items = count;
  temp_config_menu_pointer = menus;
  start_menu = 0;
  start_option = 0;
  mouse_hide();
  screen_save();
  mouse_show();
  dialog_set_workspace_size(kDialogWorkspace);
  cursor_set_follow(0);
  if (mouse_driver == 0) cursor_set_mode(3);

  int result = 1;
  for (;;) {
    DialogItem* ended = nullptr;
    DialogItem* cancel = nullptr;
    DialogBox* dialog = run_screen_dialog(menus, count, ended, cancel);
    if (dialog == nullptr) break;

    // The device named in the confirmation is the checked box of the last
    // menu shown; every shown menu's checked box sets its field. Which menus
    // were shown is settled before any field changes: a menu that depends on
    // a field set here was not in the dialog.
    std::vector<bool> shown(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int m = 0; m < count; ++m) shown[static_cast<std::size_t>(m)] = menu_shown(menus[m]);
    const char* device = "";
    for (int m = 0; m < count; ++m) {
      ConfigMenu& menu = menus[m];
      if (!shown[static_cast<std::size_t>(m)]) continue;
      device = "";
      for (int k = 0; k < menu.num_options; ++k) {
        DialogItem* box = menu.option[k].dialog_item;
        if (box == nullptr || dialog_read_checkbox(dialog, box) == 0) continue;
        if (menu.config_field != nullptr) *menu.config_field = menu.option[k].file_value;
        if (k < board_count) device = boards[k];
      }
    }
    const bool rebuild = dialog_error == DIALOG_ERR_CALLBACK;
    const bool cancelled = ended == nullptr || ended == cancel;
    dialog_destroy_persist(dialog);
    for (int m = 0; m < count; ++m) {
      for (int k = 0; k < menus[m].num_options; ++k) menus[m].option[k].dialog_item = nullptr;
    }

    if (dialog_alert_center(ALERT_OK | ALERT_CANCEL, "You have selected", device, "",
                            "Is this correct ?") == ALERT_CANCEL) {
      continue;
    }
    if (rebuild) continue;
    result = cancelled ? 1 : 0;
    break;
  }

  dialog_set_workspace_size(kDefaultWorkspace);
  cursor_set_mode(2);
  mouse_hide();
  screen_restore();
  mouse_show();
  return result;
}

int checkbox_callback(DialogBox* /*dialog*/, DialogItem* item) {
  const int m = item->class_;
  if (temp_config_menu_pointer == nullptr || m < 0 || m >= temp_config_num_items) return 0;
  const ConfigMenu& menu = temp_config_menu_pointer[m];
  const std::uint16_t* field = menu.config_field;
  int result = 0;
  for (int i = 0; i < temp_config_num_items; ++i) {
    if (field == nullptr || temp_config_menu_pointer[i].config_dependency != field) continue;
    start_menu = m;
    for (int k = 0; k < menu.num_options; ++k) {
      if (menu.option[k].dialog_item == item) start_option = k;
    }
    result = -1;
  }
  return result;
}
