// The master disk: waits for the first disk of the set, reads the index
// REDURID.IDX record by record to total the bytes the installation takes on
// the target drive, and checks that figure against the drive's free space.
#include "installer/master_disk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "host/dos.h"
#include "installer/index_record.h"
#include "installer/insopt.h"
#include "installer/install.h"
#include "orladev/dialog/alert.h"
#include "orladev/dialog/dialog.h"
#include "orladev/orladev.h"

int target_drive = 'C';
diskfree_t target_disk_space{};
std::int32_t install_size = 0;

namespace {

constexpr std::int32_t kLotsOfWorkSpace = 1490000;

// A say box left on the screen while the caller works: its lines, drawn
// without waiting; the window comes back for window_destroy.
WindowBox show_message(const char* text) {
  WindowBox box{};
  dialog_newsay(-1, -1);
  dialog_say(1, " ");
  dialog_say(-1, text);
  dialog_say(1, " ");
  dialog_sayit(3, &box);
  return box;
}

std::int32_t saturate(std::int64_t total) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      total, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Reads exactly `size` bytes; false on a short read or an error.
bool read_whole(host::dos::Handle handle, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  return host::dos::read(handle, buffer, size, done) && done == size;
}

// The steps of load_master_disk after the box is up; the caller takes the
// box away and closes the index on every way out.
int read_master_index(host::dos::Handle& index) {
  std::string full;
  if (!host::dos::full_path(target_path, full) || full.size() > 79) {
    dialog_alert_ok("Failed to expand target path.", target_path, nullptr, nullptr);
    return -1;
  }
  target_drive = static_cast<unsigned char>(full[0]);

  char index_name[20];
  std::snprintf(index_name, sizeof index_name, "%c:\\%s", source_drive, kIndexFileName);
  while (fileio_exist(index_name) == 0) {
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "Please insert disk A in drive '%c' and press ENTER...",
                  source_drive);
    WindowBox box = show_message(prompt);
    const int key = wait_key_or_click();
    window_destroy(&box);
    if (key == KEY_ESC) return -1;
  }

  host::dos::DiskFree space;
  if (!host::dos::disk_free(target_drive - 'A', space)) {
    dialog_alert_ok("Failed to read disk free space.", nullptr, nullptr, nullptr);
    return -1;
  }
  target_disk_space.total_clusters = space.total_clusters;
  target_disk_space.avail_clusters = space.available_clusters;
  target_disk_space.sectors_per_cluster = space.sectors_per_cluster;
  target_disk_space.bytes_per_sector = space.bytes_per_sector;
  const std::int64_t cluster = cluster_size(target_disk_space);

  std::int64_t total = 0;
  host::dos::FindRecord found;
  for (bool more = host::dos::find_first("*.*", 0, found); more;
       more = host::dos::find_next(found)) {
    total += round_to_cluster(found.size, cluster);
  }

  if (!host::dos::open(index_name, host::dos::Access::kRead, index)) {
    index = -1;
    dialog_alert_ok("Failed to open master index file.", nullptr, nullptr, nullptr);
    return -1;
  }
  std::uint8_t header_bytes[kIndexHeaderSize];
  const bool header_read = read_whole(index, header_bytes, sizeof header_bytes);
  const int num_files = header_read ? decode_index_header(header_bytes).num_files : -1;
  // A negative count is no count of records: the game record is broken.
  if (num_files < 0) {
    dialog_alert_ok("Failed to read index file game record.", nullptr, nullptr, nullptr);
    return -1;
  }
  std::int32_t work_space = 0;
  for (int k = 0; k < num_files; ++k) {
    std::uint8_t record_bytes[kIndexRecordSize];
    if (!read_whole(index, record_bytes, sizeof record_bytes)) {
      char message[48];
      std::snprintf(message, sizeof message, "Failed to read index record #%d.", k);
      dialog_alert_ok(message, nullptr, nullptr, nullptr);
      return -1;
    }
    const IndexRecord record = decode_index_record(record_bytes);
    total += round_to_cluster(record.decompress_size, cluster);
    work_space = std::max(work_space, record.size);
  }
  if (use_lots_of_work_space != 0) work_space = kLotsOfWorkSpace;
  install_size = saturate(total + work_space);
  return 0;
}

}  // namespace

std::int64_t cluster_size(const diskfree_t& space) {
  // DOS multiplies in 16 bits; a cluster of 64 KiB or more would come out 0
  // or wrapped, so the full product is used, and a drive that reports no
  // cluster size at all is counted byte by byte.
  const std::int64_t size =
      static_cast<std::int64_t>(space.sectors_per_cluster) * space.bytes_per_sector;
  return size > 0 ? size : 1;
}

std::int64_t round_to_cluster(std::int64_t bytes, std::int64_t cluster) {
  if (cluster <= 0) cluster = 1;
  return ((bytes - 1) / cluster + 1) * cluster;
}

int load_master_disk() {
  WindowBox reading = show_message("Reading index file...");
  host::dos::Handle index = -1;
  const int result = read_master_index(index);
  if (index >= 0) host::dos::close(index);
  window_destroy(&reading);
  return result;
}

int disk_space_check() {
  const std::int64_t available = static_cast<std::int64_t>(target_disk_space.avail_clusters) *
                                 target_disk_space.sectors_per_cluster *
                                 target_disk_space.bytes_per_sector;
  // What the table says a size needs counts, whatever the index says; a size
  // without a figure keeps the index's total.
  for (const game_table::SizeItem& size : insopt_table().sizes) {
    if (size.number == installnum && size.bytes >= 0) install_size = saturate(size.bytes);
  }
  // The cluster form keeps the product below 2 GiB, so it is the signed
  // 32-bit figure DOS compared.
  if (saturate(available) >= install_size) return 0;

  DialogBox* dialog = dialog_create_default();
  if (dialog == nullptr) return 0;
  char line1[80];
  char line2[80];
  std::snprintf(line1, sizeof line1, "Drive %c reports only %ld bytes available.", target_drive,
                static_cast<long>(saturate(available)));
  std::snprintf(line2, sizeof line2, "%ld bytes are required to install the game,",
                static_cast<long>(install_size));
  dialog_center_message(dialog, "DISK SPACE WARNING!");
  dialog_add_blank(dialog);
  dialog_center_message(dialog, line1);
  dialog_center_message(dialog, line2);
  dialog_center_message(dialog, "so unless you are installing over top of an old");
  dialog_center_message(dialog, "copy of the game the install may fail.  Do you");
  dialog_center_message(dialog, "wish to continue anyway?");
  DialogItem* yes = dialog_left_button(dialog, " ~Yes ");
  DialogItem* no = dialog_add_button(dialog, DIALOG_RIGHT, DIALOG_BUTTON_ROW, " ~No ");
  dialog->cancel_item = no;
  DialogItem* chosen = dialog_execute(dialog, nullptr, yes, yes);
  const int result = chosen == nullptr || chosen == no ? -1 : 0;
  dialog_destroy(dialog);
  return result;
}
