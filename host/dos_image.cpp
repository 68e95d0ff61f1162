// Drives whose disk is a FAT image file: mounting (kept while the file stays
// the same), paths, open files, find first / find next and free space on the
// image, and the critical errors of a write-protected or damaged disk.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"
#include "host/fat_image.h"

namespace host::dos::detail {

namespace {

struct Mount {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  std::shared_ptr<const fat::Image> image;
  int error = 0;
};

// Mounted images by host path. A few disks are in use at a time; the map is
// emptied when it grows past that.
constexpr std::size_t kMaxMounts = 16;

std::map<std::string, Mount>& mounts() {
  static std::map<std::string, Mount> m;
  return m;
}

int dos_error_of(fat::Fault fault) {
  switch (fault) {
    case fat::Fault::kNone:
      return kOk;
    case fat::Fault::kGeneralFailure:
      return kGeneralFailure;
    case fat::Fault::kSectorNotFound:
      return kSectorNotFound;
    case fat::Fault::kDataError:
      return kDataError;
  }
  return kGeneralFailure;
}

// Runs `call` (returning a Fault) until it succeeds or the critical-error
// round says to give up; false then, with the fault's DOS error.
template <typename Call>
bool with_retries(int drive, Call&& call) {
  while (true) {
    int error = dos_error_of(call());
    if (error == kOk) return true;
    if (!critical_retry(drive, critical_code_of(error), false)) return fail(error);
  }
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper(a) == upper(b);
}

bool find_in(int drive, const fat::Image& image, std::uint32_t dir, const std::string& name,
             fat::Entry& out, bool& found) {
  std::vector<fat::Entry> entries;
  found = false;
  if (!with_retries(drive, [&] { return image.list(dir, entries); })) return false;
  for (fat::Entry& e : entries) {
    if (!same_name(e.name, name)) continue;
    out = std::move(e);
    found = true;
    break;
  }
  return true;
}

void fill_record(FindRecord& rec, std::string_view name, std::uint8_t attr, std::uint16_t time,
                 std::uint16_t date, std::uint32_t size) {
  rec.attr = attr;
  rec.time = time;
  rec.date = date;
  rec.size = (attr & kAttrDirectory) ? 0 : size;
  std::size_t n = std::min<std::size_t>(name.size(), 12);
  std::memcpy(rec.name, name.data(), n);
  rec.name[n] = 0;
}

}  // namespace

void clear_image_mounts() {
  mounts().clear();
}

std::shared_ptr<const fat::Image> drive_image(int drive, int& error) {
  error = kOk;
  std::string path = drive_root(drive);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto& all = mounts();
  auto it = all.find(path);
  if (it != all.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    error = it->second.error;
    return it->second.image;
  }
  if (all.size() >= kMaxMounts) all.clear();
  Mount m;
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  m.size = st.st_size;
  m.mtime = st.st_mtim;
  std::shared_ptr<const fat::ByteSource> source = fat::FileSource::open(path);
  if (!source) {
    m.error = kDriveNotReady;
  } else {
    std::unique_ptr<fat::Image> image;
    m.error = dos_error_of(fat::Image::open(std::move(source), image));
    m.image = std::move(image);
  }
  all[path] = m;
  error = m.error;
  return m.image;
}

int image_refusal(int drive, bool writing) {
  int error = kOk;
  std::shared_ptr<const fat::Image> image = drive_image(drive, error);
  if (error != kOk) return error;
  return image && writing ? kWriteProtect : kOk;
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

bool resolve_in_image(std::shared_ptr<const fat::Image> image, Resolved& out) {
  const int drive = out.dos.drive;
  out.image = std::move(image);
  const fat::Image& img = *out.image;
  const auto& parts = out.dos.parts;
  out.entry = fat::Entry{};
  out.entry.attr = kAttrDirectory;
  if (parts.empty()) {
    out.exists = true;
    out.is_dir = true;
    return true;
  }
  std::uint32_t dir = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    fat::Entry e;
    bool found = false;
    if (!find_in(drive, img, dir, parts[i], e, found)) return false;
    if (!found || !(e.attr & kAttrDirectory)) return fail(kPathNotFound);
    dir = e.cluster;
  }
  out.name = parts.back();
  fat::Entry e;
  bool found = false;
  if (!find_in(drive, img, dir, out.name, e, found)) return false;
  if (found) {
    out.exists = true;
    out.is_dir = (e.attr & kAttrDirectory) != 0;
    out.entry = std::move(e);
  }
  return true;
}

void open_image_file(const Resolved& r, Handle slot) {
  OpenFile& f = state().files[slot];
  f = OpenFile{};
  f.used = true;
  f.access = Access::kRead;
  f.drive = r.dos.drive;
  f.image = std::make_shared<ImageFile>();
  f.image->image = r.image;
  f.image->entry = r.entry;
}

bool image_read(OpenFile& f, void* buffer, std::size_t count, std::size_t& done) {
  ImageFile& file = *f.image;
  done = 0;
  if (!with_retries(f.drive, [&] {
        return file.image->read(file.entry, file.position, buffer, count, done, file.cursor);
      })) {
    done = 0;
    return false;
  }
  file.position += static_cast<std::uint32_t>(done);
  return true;
}

bool image_seek(ImageFile& f, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) {
  long long base = origin == SeekOrigin::kCurrent ? f.position
                   : origin == SeekOrigin::kEnd   ? f.entry.size
                                                  : 0;
  long long target = base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return fail(kSeekError);
  f.position = static_cast<std::uint32_t>(target);
  position = f.position;
  return true;
}

bool image_find_first(const Resolved& dir, std::uint8_t attributes, FindRecord& record) {
  const fat::Image& img = *dir.image;
  record.search_image = true;
  if (attributes == kAttrVolume) {
    record.search_next = static_cast<std::size_t>(-1);
    std::string label = img.label();
    if (label.size() > 8) label = label.substr(0, 8) + "." + label.substr(8);
    char n[11];
    to_fcb(label, n);
    if (!record.search_at_root || label.empty() || !fcb_match(record.search_pattern, n))
      return fail(kNoMoreFiles);
    fill_record(record, label, kAttrVolume, 0, (1 << 5) | 1, 0);
    return true;
  }
  auto entries = std::make_shared<std::vector<fat::Entry>>();
  if (!with_retries(dir.dos.drive, [&] { return img.list(dir.entry.cluster, *entries); }))
    return false;
  record.search_listing = std::move(entries);
  return image_find_next(record);
}

bool image_find_next(FindRecord& record) {
  const auto& entries =
      *std::static_pointer_cast<const std::vector<fat::Entry>>(record.search_listing);
  const std::uint8_t hidden_mask = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (std::size_t i = record.search_next; i < entries.size(); ++i) {
    const fat::Entry& e = entries[i];
    if ((e.attr & hidden_mask) & ~record.search_attr) continue;
    char n[11];
    to_fcb(upper(e.name), n);
    if (!fcb_match(record.search_pattern, n)) continue;
    fill_record(record, e.name, e.attr, e.time, e.date, e.size);
    record.search_next = i + 1;
    return true;
  }
  record.search_next = entries.size();
  return fail(kNoMoreFiles);
}

bool image_disk_free(const fat::Image& image, DiskFree& out) {
  const fat::Geometry& g = image.geometry();
  out.sectors_per_cluster = static_cast<std::uint16_t>(g.sectors_per_cluster);
  out.bytes_per_sector = static_cast<std::uint16_t>(g.bytes_per_sector);
  out.total_clusters = static_cast<std::uint16_t>(g.max_cluster - 1);
  out.available_clusters = static_cast<std::uint16_t>(image.free_clusters());
  return true;
}

}  // namespace host::dos::detail
