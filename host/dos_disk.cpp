// The disks in the drives, kept while their host directory or image file
// stays the same, and the devices a handle may hold.
#include "host/dos_disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <string>

namespace host::dos::detail {

namespace {

// Kept disks by host path. A few disks are in use at a time; the table is
// emptied when it grows past that.
constexpr std::size_t kMaxDisks = 16;

std::map<std::string, std::shared_ptr<Disk>>& disks() {
  static std::map<std::string, std::shared_ptr<Disk>> kept;
  return kept;
}

class DeviceFile final : public OpenFile {
 public:
  DeviceFile(Access access, int drive, DeviceInput input, DeviceOutput output)
      : OpenFile(access, drive), input_(input), output_(output) {}

  bool read(void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    if (input_ == DeviceInput::kRefused) return fail(kAccessDenied);
    if (input_ == DeviceInput::kAtEnd || count == 0) return true;
    // A device read returns what is there.
    while (true) {
      before_stdin_read();
      const ssize_t n = ::read(STDIN_FILENO, buffer, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno == EIO ? kReadFault : kAccessDenied);
      done = static_cast<std::size_t>(n);
      state().stdin_bytes += static_cast<std::uint64_t>(n);
      return true;
    }
  }

  bool write(const void* buffer, std::size_t count, std::size_t& done) override {
    if (output_ == DeviceOutput::kConsole)
      console_write(std::string_view(static_cast<const char*>(buffer), count));
    done = count;
    return true;
  }

  bool seek(std::int32_t, SeekOrigin, std::uint32_t& position) override {
    position = 0;
    return true;
  }

  bool size(std::uint32_t& size) override {
    size = 0;
    return true;
  }

  bool time(std::uint16_t& time, std::uint16_t& date) override {
    dos_time_of(static_cast<long long>(std::time(nullptr)), time, date);
    return true;
  }

  bool set_time(std::uint16_t, std::uint16_t) override { return true; }

 private:
  DeviceInput input_;
  DeviceOutput output_;
};

}  // namespace

std::shared_ptr<OpenFile> make_device_file(Access access, int drive, DeviceInput input,
                                           DeviceOutput output) {
  return std::make_shared<DeviceFile>(access, drive, input, output);
}

bool seek_target(long long base, std::int32_t offset, std::uint32_t& target) {
  const long long to = base + offset;
  if (base < 0 || to < 0 || to > 0xFFFFFFFFLL) return fail(kSeekError);
  target = static_cast<std::uint32_t>(to);
  return true;
}

std::shared_ptr<Disk> current_disk(int drive) {
  const std::string root = drive_root(drive);
  struct stat st {};
  if (root.empty() || ::stat(root.c_str(), &st) != 0) return nullptr;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return nullptr;
  auto& kept = disks();
  auto it = kept.find(root);
  if (it != kept.end() && it->second->still_holds(st)) return it->second;
  if (it == kept.end() && kept.size() >= kMaxDisks) kept.clear();
  std::shared_ptr<Disk> disk =
      S_ISDIR(st.st_mode) ? make_folder_disk(root, st) : make_image_disk(root, st);
  kept[root] = disk;
  return disk;
}

void forget_disks() {
  disks().clear();
}

int critical_code_of(int dos_error) {
  switch (dos_error) {
    case kWriteProtect:
      return kCriticalWriteProtect;
    case kDriveNotReady:
      return kCriticalNotReady;
    case kDataError:
      return kCriticalDataError;
    case kSectorNotFound:
      return kCriticalSectorNotFound;
    case kReadFault:
      return kCriticalReadFault;
    default:
      return kCriticalGeneral;
  }
}

int critical_code_of_errno(int err, bool writing) {
  if (err == EIO) return writing ? kCriticalWriteFault : kCriticalReadFault;
  if (err == EROFS) return kCriticalWriteProtect;
  return -1;
}

}  // namespace host::dos::detail
