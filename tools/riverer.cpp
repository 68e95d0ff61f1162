// riverer: the copier of a disk set. The installer starts it as a DOS child
// program with the tail "DRIVE TARGET -SWITCHES" (for example
// "A: C:\KVX\VRACE -cml1"); it reads the master index from disk 1, copies
// and explodes the files of the chosen installation size into TARGET,
// asking for the disks as their data is needed, and tells the installer
// what it does in console lines ended by a carriage return:
//
//   Copying > DATA\CAR01.DAT          a stored file begins
//   Stream > DATA\TRACK1.DAT          an imploded file begins
//   Progress  disk %40  total %10     disk data read, installation written
//   Please insert disk 2 in drive A: and press ENTER...
//   Error: ...                        then the copier ends, exit code 1
//   User aborted the installation.    Escape at a prompt, exit code 3
//
// Every file goes through the DOS world (host::dos), so drive letters, the
// disk changer and critical errors behave as they do for the installer. A
// file is written under a temporary name in its directory and renamed only
// when whole, dated and closed. docs/disk-set.md has the details.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "host/dos.h"
#include "host/printable.h"
#include "host/settings.h"
#include "tools/diskset/diskset.h"

namespace dos = host::dos;

namespace {

constexpr int kExitError = 1;
constexpr int kExitUserAbort = 3;
constexpr std::size_t kBufferSize = 256 * 1024;
// Bytes of a stored file handed to the kernel in one go (the progress line
// moves at least this often).
constexpr std::size_t kCopyChunk = 16 * 1024 * 1024;
// The largest index there can be: the header and 32,767 records.
constexpr std::size_t kMaxIndexSize = kIndexHeaderSize + 32767 * kIndexRecordSize;

constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kEscape = 0x1B;

// One console line. Text from outside (arguments, index fields) may be in
// it: its control bytes are shown as \xNN, so no line can drive the
// terminal or end early and pass for another of the copier's lines.
void say(const std::string& text) {
  dos::console_write(host::printable(text) + "\r");
}

// The temporary file being written, removed when the copier gives up, and
// the game's file it becomes (the name every message about it gives).
std::string g_open_temp;
std::string g_installing;
dos::Handle g_open_handle = -1;

void drop_temp() {
  if (g_open_handle >= 0) dos::close(g_open_handle);
  if (!g_open_temp.empty()) dos::delete_file(g_open_temp);
  g_open_handle = -1;
  g_open_temp.clear();
}

[[noreturn]] void fail(const std::string& why) {
  drop_temp();
  say("Error: " + why);
  std::exit(kExitError);
}

[[noreturn]] void user_abort() {
  drop_temp();
  say("User aborted the installation.");
  std::exit(kExitUserAbort);
}

// Waits for Enter (true) or Escape (false). The end of the input counts as
// Escape; other keys are ignored, an extended key (00h, scan code) whole.
bool wait_enter() {
  while (true) {
    std::uint8_t c = 0;
    std::size_t done = 0;
    if (!dos::read(dos::kStdIn, &c, 1, done) || done == 0) return false;
    if (c == kEnter) return true;
    if (c == kEscape) return false;
    if (c == 0 && (!dos::read(dos::kStdIn, &c, 1, done) || done == 0)) return false;
  }
}

std::string dos_error(const char* what, const std::string& path) {
  return std::string(what) + " " + path + " (DOS error " + std::to_string(dos::last_error()) + ")";
}

// Progress lines: written when either percentage changes.
class Progress {
 public:
  void set_total(std::uint64_t total) { total_ = total; }
  void add_written(std::uint64_t n) { written_ += n; }
  void show(std::uint64_t disk_read, std::uint64_t disk_size, bool force) {
    const int disk = disk_size == 0 ? 100 : static_cast<int>(disk_read * 100 / disk_size);
    const int total = total_ == 0 ? 100 : static_cast<int>(written_ * 100 / total_);
    if (!force && disk == disk_ && total == total_pct_) return;
    disk_ = disk;
    total_pct_ = total;
    say("Progress  disk %" + std::to_string(disk) + "  total %" + std::to_string(total));
  }

 private:
  std::uint64_t total_ = 0;
  std::uint64_t written_ = 0;
  int disk_ = -1;
  int total_pct_ = -1;
};

// Where the output of one file goes, in large writes.
struct Output {
  dos::Handle handle = -1;
  std::uint64_t expected = 0;
  std::uint64_t written = 0;
  bool too_long = false;
  std::vector<std::uint8_t> buffer;
  Progress* progress = nullptr;

  void write(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    if (!dos::write(handle, data, size, done)) fail(dos_error("cannot write", g_installing));
    if (done != size) fail("disk full writing " + g_installing);
    written += size;
    progress->add_written(size);
  }
  void flush() {
    if (!buffer.empty()) write(buffer.data(), buffer.size());
    buffer.clear();
  }
  static void sink(void* context, const std::uint8_t* data, std::size_t size) {
    auto* out = static_cast<Output*>(context);
    if (out->written + out->buffer.size() + size > out->expected) {
      out->too_long = true;
      return;
    }
    out->buffer.insert(out->buffer.end(), data, data + size);
    if (out->buffer.size() >= kBufferSize) out->flush();
  }
};

// The source drive and the data file of the disk in it.
class Source {
 public:
  Source(int drive, Progress& progress) : drive_(drive), progress_(progress) {}

  std::string root() const { return std::string(1, static_cast<char>('A' + drive_)) + ":\\"; }
  int disk() const { return disk_; }

  // Makes sure disk `n` is in the drive: its data file opens. Prompts until
  // it does; Escape ends the copier.
  void insert(int n) {
    if (n > diskset::kMaxDisks)
      fail("the data runs past disk " + std::to_string(diskset::kMaxDisks));
    close();
    const std::string path = root() + diskset::data_file_name(n);
    while (!dos::open(path, dos::Access::kRead, handle_)) {
      if (!disk_missing(path, n)) {
        fail(dos_error("cannot read", path) + ", which disk " + std::to_string(n) +
             " holds where the data should be");
      }
      say("Please insert disk " + std::to_string(n) + " in drive " + root().substr(0, 2) +
          " and press ENTER...");
      if (!wait_enter()) user_abort();
    }
    std::uint32_t size = 0;
    if (!dos::file_size(handle_, size)) fail(dos_error("cannot read", path));
    disk_ = n;
    size_ = size;
    pos_ = 0;
    if (show_) progress_.show(0, size_, true);
  }

  void show_progress(bool force) { progress_.show(pos_, size_, force); }
  void start_showing() { show_ = true; }

  // Goes to `offset` in disk n's data file.
  void seek(int n, std::uint64_t offset) {
    if (disk_ != n) insert(n);
    if (offset > size_) fail("file data starts past the end of " + diskset::data_file_name(n));
    std::uint32_t at = 0;
    if (!dos::seek(handle_, static_cast<std::int32_t>(offset), dos::SeekOrigin::kStart, at)) {
      fail(dos_error("cannot read", diskset::data_file_name(n)));
    }
    pos_ = offset;
  }

  // The last disk the data of the file being installed may reach: the data
  // lies on the disks in the order of the index's streams, so it ends at the
  // latest on the disk where the next stream begins.
  void set_last_disk(int last) { last_disk_ = last; }

  // Reads up to `count` bytes of a file's stored data, going on to the next
  // disk where this one's data ends.
  std::size_t read(std::uint8_t* buffer, std::size_t count) {
    while (pos_ == size_) next_disk();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos_));
    std::size_t done = 0;
    if (!dos::read(handle_, buffer, want, done) || done != want) {
      fail(dos_error("cannot read", diskset::data_file_name(disk_)));
    }
    pos_ += done;
    return done;
  }

  // Copies up to `count` bytes of a file's stored data straight to `out`,
  // going on to the next disk where this one's data ends.
  std::size_t copy_to(Output& out, std::size_t count) {
    while (pos_ == size_) next_disk();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos_));
    std::size_t done = 0;
    if (!dos::copy_data(handle_, out.handle, want, done))
      fail(dos_error("cannot write", g_installing));
    if (done != want) fail("disk full writing " + g_installing);
    pos_ += done;
    out.written += done;
    out.progress->add_written(done);
    return done;
  }

  void close() {
    if (handle_ >= 0) dos::close(handle_);
    handle_ = -1;
    disk_ = 0;
  }

 private:
  // Is the data file missing because the disk is not (yet) in the drive? A
  // name the disk lists but that cannot be read (a FIFO, a device, a link
  // out of the drive, no permission) is damage: asking for the disk again
  // would never end.
  // Whether disk `n` is simply not in the drive (a prompt for it is right)
  // rather than in it with its data file damaged. Disk 1 is known by its
  // index: with the index there, a data file DOS cannot see (a link out of
  // the drive, say) is damage, not a missing disk.
  bool disk_missing(const std::string& path, int n) const {
    const int error = dos::last_error();
    if (error == dos::kDriveNotReady || error == dos::kInvalidDrive) return true;
    if (error != dos::kFileNotFound && error != dos::kPathNotFound) return false;
    dos::FindRecord found;
    const std::uint8_t any = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
    bool there = dos::find_first(path, any, found);
    if (!there && n == 1) there = dos::find_first(root() + kIndexFileName, any, found);
    dos::set_last_error(error);
    return !there;
  }

  void next_disk() {
    if (disk_ >= last_disk_) {
      fail(diskset::data_file_name(disk_) + " on disk " + std::to_string(disk_) +
           " ends before the data of " + g_installing + " that the index places there");
    }
    insert(disk_ + 1);
  }

  int last_disk_ = diskset::kMaxDisks;
  int drive_;
  Progress& progress_;
  dos::Handle handle_ = -1;
  int disk_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
  bool show_ = false;
};

std::vector<std::uint8_t> read_index(const Source& source) {
  const std::string path = source.root() + kIndexFileName;
  dos::Handle h = -1;
  if (!dos::open(path, dos::Access::kRead, h)) fail(dos_error("cannot open the index", path));
  std::uint32_t size = 0;
  if (!dos::file_size(h, size)) fail(dos_error("cannot read the index", path));
  if (size > kMaxIndexSize) {
    fail("the index " + path + " is longer than any index (" + std::to_string(size) + " bytes)");
  }
  std::vector<std::uint8_t> bytes(size);
  std::size_t done = 0;
  if (!dos::read(h, bytes.data(), bytes.size(), done) || done != bytes.size()) {
    fail(dos_error("cannot read the index", path));
  }
  dos::close(h);
  return bytes;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

bool is_directory(const std::string& path) {
  std::uint8_t attributes = 0;
  return dos::get_attributes(path, attributes) && (attributes & dos::kAttrDirectory) != 0;
}

// Makes `path` ("C:\A\B") and the directories above it.
void make_directories(const std::string& path) {
  for (std::size_t at = path.find('\\', 3);; at = path.find('\\', at + 1)) {
    const std::string part = path.substr(0, at);
    if (part.size() > 3 && !is_directory(part) && !dos::make_directory(part)) {
      fail(dos_error("cannot create directory", part));
    }
    if (at == std::string::npos) break;
  }
}

// Removes the temporaries a killed earlier run left in `dir`.
void remove_stale_temporaries(const std::string& dir) {
  std::vector<std::string> stale;
  dos::FindRecord found;
  bool more = dos::find_first(join(dir, "~RV*.TMP"), 0, found);
  while (more) {
    if (diskset::is_temp_name(found.name)) stale.push_back(join(dir, found.name));
    more = dos::find_next(found);
  }
  for (const std::string& path : stale) {
    if (!dos::delete_file(path)) fail(dos_error("cannot remove", path));
  }
}

// The copy buffer, on a page boundary.
class AlignedBuffer {
 public:
  AlignedBuffer() : data_(static_cast<std::uint8_t*>(std::aligned_alloc(4096, kBufferSize))) {
    if (data_ == nullptr) fail("not enough memory");
  }
  ~AlignedBuffer() { std::free(data_); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  std::uint8_t* data() { return data_; }

 private:
  std::uint8_t* data_;
};

class Copier {
 public:
  Copier(const diskset::CommandTail& tail, const std::string& target)
      : tail_(tail), target_(target), source_(tail.drive, progress_) {
    work_.resize(codec::ExplodeStream::kWorkSize);
  }

  int run() {
    if (!dos::drive_valid(tail_.drive)) {
      fail("drive " + source_.root().substr(0, 2) + " is not mapped (see HOSTDOS_DRIVES)");
    }
    source_.insert(1);
    const std::vector<std::uint8_t> bytes = read_index(source_);
    std::string why;
    if (!diskset::parse_index(bytes, index_, why)) fail(why);
    select();
    if (order_.empty()) {
      fail("the index lists no file to install" +
           (tail_.size == 0 ? std::string() : " for size " + std::to_string(tail_.size)));
    }
    prepare_directories();
    source_.start_showing();
    source_.show_progress(true);
    for (std::size_t i : order_) copy(i);
    source_.show_progress(false);
    source_.close();
    return 0;
  }

 private:
  std::string directory_of(const diskset::Entry& e) const {
    std::string dir = target_;
    for (const std::string& d : e.target.subdirs) dir = join(dir, d);
    return dir;
  }

  // The files of the chosen size, in the order their data lies on the disks;
  // each destination is checked before anything is written.
  void select() {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < index_.entries.size(); ++i) {
      const diskset::Entry& e = index_.entries[i];
      if (!diskset::target_selected(e.target, tail_.size)) continue;
      std::string full;
      if (!dos::full_path(join(target_, e.path), full))
        fail("destination of " + e.path + " is too long");
      order_.push_back(i);
      total += static_cast<std::uint64_t>(e.record.decompress_size);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      const IndexRecord& x = index_.entries[a].record;
      const IndexRecord& y = index_.entries[b].record;
      return x.first_disk_number != y.first_disk_number ? x.first_disk_number < y.first_disk_number
                                                        : x.first_disk_offset < y.first_disk_offset;
    });
    progress_.set_total(total);
    // Where each stream's data may end: at the latest on the disk where the
    // next stream of the whole index (by place) begins.
    std::vector<std::pair<int, std::int32_t>> starts;
    for (const diskset::Entry& e : index_.entries) {
      if (e.record.size > 0)
        starts.emplace_back(e.record.first_disk_number, e.record.first_disk_offset);
    }
    std::sort(starts.begin(), starts.end());
    last_disk_.assign(index_.entries.size(), diskset::kMaxDisks);
    for (std::size_t i : order_) {
      const IndexRecord& r = index_.entries[i].record;
      const auto next =
          std::upper_bound(starts.begin(), starts.end(),
                           std::pair<int, std::int32_t>(r.first_disk_number, r.first_disk_offset));
      if (next != starts.end()) last_disk_[i] = next->first;
    }
  }

  void prepare_directories() {
    std::set<std::string> dirs;
    for (std::size_t i : order_) dirs.insert(directory_of(index_.entries[i]));
    make_directories(target_);
    for (const std::string& d : dirs) make_directories(d);
    for (const std::string& d : dirs) remove_stale_temporaries(d);
  }

  void copy(std::size_t i) {
    const diskset::Entry& e = index_.entries[i];
    const IndexRecord& r = e.record;
    const bool imploded = r.compression == diskset::kImploded;
    say(std::string(imploded ? "Stream > " : "Copying > ") + e.path);
    const std::string dir = directory_of(e);
    const std::string final_name = join(dir, r.filename);
    g_installing = e.path;
    source_.set_last_disk(last_disk_[i]);
    g_open_temp = join(dir, diskset::temp_name(static_cast<int>(i)));
    if (!dos::create(g_open_temp, 0, g_open_handle)) {
      const std::string why = dos_error("cannot create", e.path);
      g_open_temp.clear();
      fail(why);
    }
    Output out;
    out.handle = g_open_handle;
    out.expected = static_cast<std::uint64_t>(r.decompress_size);
    out.progress = &progress_;
    if (imploded) {
      explode_data(r, out);
    } else {
      copy_data(r, out);
    }
    if (out.written != out.expected) fail(e.path + ": data ends early");
    if (!dos::set_file_time(g_open_handle, r.time_stamp, r.date_stamp))
      fail(dos_error("cannot date", e.path));
    if (!dos::close(g_open_handle)) fail(dos_error("cannot write", e.path));
    g_open_handle = -1;
    move_into_place(final_name);
    g_open_temp.clear();
  }

  // Renames the finished temporary to `final_name`. An older file of that
  // name is removed first, looked for only when the rename finds the name
  // taken: a fresh installation then looks each name up once.
  static void move_into_place(const std::string& final_name) {
    if (dos::rename(g_open_temp, final_name)) return;
    const int rename_error = dos::last_error();
    if (!dos::delete_file(final_name)) {
      if (dos::last_error() != dos::kFileNotFound) fail(dos_error("cannot replace", final_name));
      dos::set_last_error(rename_error);
      fail(dos_error("cannot rename into", final_name));
    }
    if (!dos::rename(g_open_temp, final_name)) fail(dos_error("cannot rename into", final_name));
  }

  // A stored file: its bytes go from the data files to the output inside
  // the host kernel where it can, disk by disk.
  void copy_data(const IndexRecord& r, Output& out) {
    std::uint64_t left = static_cast<std::uint64_t>(r.size);
    if (left > 0)
      source_.seek(r.first_disk_number, static_cast<std::uint64_t>(r.first_disk_offset));
    while (left > 0) {
      const std::size_t n =
          source_.copy_to(out, static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk)));
      left -= n;
      source_.show_progress(false);
    }
  }

  void explode_data(const IndexRecord& r, Output& out) {
    codec::ExplodeStream stream(Output::sink, &out, work_);
    std::uint64_t left = static_cast<std::uint64_t>(r.size);
    if (left > 0)
      source_.seek(r.first_disk_number, static_cast<std::uint64_t>(r.first_disk_offset));
    codec::ExplodeResult result;
    while (left > 0 && !stream.done()) {
      const std::size_t n = source_.read(
          buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize)));
      left -= n;
      result = stream.feed(std::span(buffer_.data(), n));
      if (out.too_long) fail(std::string(r.filename) + ": more data than the index says");
      out.flush();
      source_.show_progress(false);
    }
    if (!stream.done()) result = stream.finish();
    if (!result.ok()) fail(std::string(r.filename) + ": " + codec::explode_reason(result.status));
    if (out.too_long) fail(std::string(r.filename) + ": more data than the index says");
    out.flush();
  }

  diskset::CommandTail tail_;
  std::string target_;
  Progress progress_;
  Source source_;
  diskset::Index index_;
  std::vector<std::size_t> order_;
  std::vector<int> last_disk_;  // per index entry: the last disk its data may reach
  // Page-aligned: the kernel copies into and out of it fastest.
  AlignedBuffer buffer_;
  std::vector<std::uint8_t> work_;
};

}  // namespace

int main(int argc, char** argv) {
  dos::configure_from_environment();
  std::string tail;
  if (const auto& t = host::settings::current().command_tail) {
    tail = *t;
  } else {
    for (int i = 1; i < argc; ++i) tail += (i > 1 ? " " : "") + std::string(argv[i]);
  }
  diskset::CommandTail parsed;
  std::string why;
  if (!diskset::parse_command_tail(tail, parsed, why)) fail(why);
  std::string target;
  if (!dos::full_path(parsed.target, target)) fail("bad target directory " + parsed.target);
  Copier copier(parsed, target);
  return copier.run();
}
