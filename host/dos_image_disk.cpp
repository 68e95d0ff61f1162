// The image disk: a FAT image file as a write-protected DOS disk, mounted
// once and kept while the file stays the same. Its names, attributes, dates
// and sizes are the image's own; a damaged image raises the critical error
// of a damaged floppy at the call that meets the damage.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/dos_disk.h"
#include "host/fat_image.h"

namespace host::dos::detail {

namespace {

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

// Runs `call` (returning a Fault) through with_critical_retries; false with
// the fault's DOS error when it gives up.
template <typename Call>
bool with_fault_retries(int drive, Call&& call) {
  int error = kOk;
  const bool done = with_critical_retries(drive, false, [&](int& code) {
    error = dos_error_of(call());
    if (error == kOk) return true;
    code = critical_code_of(error);
    return false;
  });
  return done || fail(error);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper(a) == upper(b);
}

bool find_in(int drive, const fat::Image& image, std::uint32_t dir, const std::string& name,
             fat::Entry& out, bool& found) {
  std::vector<fat::Entry> entries;
  found = false;
  if (!with_fault_retries(drive, [&] { return image.list(dir, entries); })) return false;
  for (fat::Entry& e : entries) {
    if (!same_name(e.name, name)) continue;
    out = std::move(e);
    found = true;
    break;
  }
  return true;
}

// A file on the image, open for reading.
class ImageFile final : public OpenFile {
 public:
  ImageFile(std::shared_ptr<const fat::Image> image, fat::Entry entry, int drive)
      : OpenFile(Access::kRead, drive), image_(std::move(image)), entry_(std::move(entry)) {}

  bool read(void* buffer, std::size_t count, std::size_t& done) override {
    done = 0;
    if (!with_fault_retries(drive(), [&] {
          return image_->read(entry_, position_, buffer, count, done, cursor_);
        })) {
      done = 0;
      return false;
    }
    position_ += static_cast<std::uint32_t>(done);
    return true;
  }

  bool write(const void*, std::size_t, std::size_t& done) override {
    done = 0;
    return fail(kAccessDenied);
  }

  bool seek(std::int32_t offset, SeekOrigin origin, std::uint32_t& position) override {
    const long long base = origin == SeekOrigin::kCurrent ? position_
                           : origin == SeekOrigin::kEnd   ? entry_.size
                                                          : 0;
    if (!seek_target(base, offset, position_)) return false;
    position = position_;
    return true;
  }

  bool size(std::uint32_t& size) override {
    size = entry_.size;
    return true;
  }

  bool time(std::uint16_t& time, std::uint16_t& date) override {
    time = entry_.time;
    date = entry_.date;
    return true;
  }

  // A write-protected disk keeps its dates; the call changes nothing.
  bool set_time(std::uint16_t, std::uint16_t) override { return true; }

 private:
  std::shared_ptr<const fat::Image> image_;
  fat::Entry entry_;
  fat::FileCursor cursor_;
  std::uint32_t position_ = 0;
};

// A directory of the image as find first read it.
class ImageListing final : public DirectoryListing {
 public:
  explicit ImageListing(std::vector<fat::Entry> entries) : entries_(std::move(entries)) {}
  std::size_t count() const override { return entries_.size(); }
  const std::string& name(std::size_t i) const override { return entries_[i].name; }
  bool describe(std::size_t i, FoundEntry& out) const override {
    const fat::Entry& e = entries_[i];
    out.attr = e.attr;
    out.time = e.time;
    out.date = e.date;
    out.size = (e.attr & kAttrDirectory) ? 0 : e.size;
    return true;
  }

 private:
  std::vector<fat::Entry> entries_;
};

class ImageDisk final : public Disk {
 public:
  ImageDisk(const std::string& path, const struct stat& st)
      : dev_(st.st_dev), ino_(st.st_ino), size_(st.st_size), mtime_(st.st_mtim) {
    std::shared_ptr<const fat::ByteSource> source = fat::FileSource::open(path);
    if (!source) {
      error_ = kDriveNotReady;
      return;
    }
    std::unique_ptr<fat::Image> image;
    error_ = dos_error_of(fat::Image::open(std::move(source), image));
    image_ = std::move(image);
  }

  bool still_holds(const struct stat& st) override {
    return S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ &&
           st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec;
  }

  int refusal(bool writing) const override {
    if (error_ != kOk) return error_;
    return writing ? kWriteProtect : kOk;
  }
  bool holds_programs() const override { return false; }

  bool resolve(Resolved& out) override {
    const int drive = out.dos.drive;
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
      if (!find_in(drive, *image_, dir, parts[i], e, found)) return false;
      if (!found || !(e.attr & kAttrDirectory)) return fail(kPathNotFound);
      dir = e.cluster;
    }
    out.name = parts.back();
    fat::Entry e;
    bool found = false;
    if (!find_in(drive, *image_, dir, out.name, e, found)) return false;
    if (found) {
      out.exists = true;
      out.is_dir = (e.attr & kAttrDirectory) != 0;
      out.entry = std::move(e);
    }
    return true;
  }

  bool enterable(const Resolved&) override { return true; }

  bool attributes(const Resolved& r, std::uint8_t& out) override {
    out = r.entry.attr;
    return true;
  }

  // Every change: the disk is write-protected (ensure_ready refuses a
  // write before it comes here).
  bool set_attributes(const Resolved&, std::uint8_t) override { return fail(kWriteProtect); }
  bool create(const Resolved&, std::uint8_t, std::shared_ptr<OpenFile>&) override {
    return fail(kWriteProtect);
  }
  bool remove(const Resolved&) override { return fail(kWriteProtect); }
  bool rename(const Resolved&, const Resolved&) override { return fail(kWriteProtect); }
  bool make_directory(const Resolved&) override { return fail(kWriteProtect); }
  bool remove_directory(const Resolved&) override { return fail(kWriteProtect); }

  bool open(const Resolved& r, Access access, std::shared_ptr<OpenFile>& file) override {
    if (access != Access::kRead) return fail(kWriteProtect);
    file = std::make_shared<ImageFile>(image_, r.entry, r.dos.drive);
    return true;
  }

  bool list(const Resolved& dir, std::shared_ptr<const DirectoryListing>& out) override {
    std::vector<fat::Entry> entries;
    if (!with_fault_retries(dir.dos.drive,
                            [&] { return image_->list(dir.entry.cluster, entries); }))
      return false;
    out = std::make_shared<ImageListing>(std::move(entries));
    return true;
  }

  // The label entry of the root, dated as the volume was (1980-01-01).
  std::string volume_label(std::uint16_t& time, std::uint16_t& date) override {
    time = 0;
    date = (1 << 5) | 1;
    return image_->label();
  }

  bool free_space(int, DiskFree& out) override {
    const fat::Geometry& g = image_->geometry();
    out.sectors_per_cluster = static_cast<std::uint16_t>(g.sectors_per_cluster);
    out.bytes_per_sector = static_cast<std::uint16_t>(g.bytes_per_sector);
    out.total_clusters = static_cast<std::uint16_t>(g.max_cluster - 1);
    out.available_clusters = static_cast<std::uint16_t>(image_->free_clusters());
    return true;
  }

  // Inside an image: no host files.
  bool host_path(const Resolved&, std::string&) override { return false; }
  std::string host_root() override { return {}; }
  bool dos_names_of(const std::string&, std::vector<std::string>&) override { return false; }

 private:
  dev_t dev_;
  ino_t ino_;
  off_t size_;
  struct timespec mtime_;
  std::shared_ptr<const fat::Image> image_;  // null when the image cannot be used
  int error_ = kOk;
};

}  // namespace

std::shared_ptr<Disk> make_image_disk(const std::string& path, const struct stat& file_stat) {
  return std::make_shared<ImageDisk>(path, file_stat);
}

}  // namespace host::dos::detail
