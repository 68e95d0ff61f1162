// File handles (open, create, read, write, seek, close), file times,
// attributes, delete and rename, and the text-mode stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_disk.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace detail {

namespace {

int free_slot() {
  for (int i = 5; i < kMaxHandles; ++i) {
    if (!state().files[i]) return i;
  }
  return -1;
}

// The standard handles: 0 input, 1 output and 2 error the console (each
// reads the host's input, as CON did), 3 and 4 accept and discard.
std::shared_ptr<OpenFile> standard_device(Handle h) {
  const bool console = h == kStdOut || h == kStdErr;
  return make_device_file(Access::kReadWrite, 0,
                          h <= kStdErr ? DeviceInput::kHostInput : DeviceInput::kAtEnd,
                          console ? DeviceOutput::kConsole : DeviceOutput::kDiscard);
}

// Puts `file` behind a free handle.
bool take_handle(std::shared_ptr<OpenFile> file, Handle& handle) {
  const int slot = free_slot();
  if (slot < 0) return fail(kTooManyOpenFiles);
  state().files[slot] = std::move(file);
  handle = slot;
  return true;
}

bool open_device(Device dev, Access access, int drive, Handle& handle) {
  // CON as input would be a keyboard line read; programs here take their
  // keys through the BIOS, so reading the console by name is refused rather
  // than left waiting on the host's standard input.
  if (dev == Device::kCon && access == Access::kRead) return fail(kAccessDenied);
  if (free_slot() < 0) return fail(kTooManyOpenFiles);
  const bool con = dev == Device::kCon;
  return take_handle(
      make_device_file(access, drive, con ? DeviceInput::kRefused : DeviceInput::kAtEnd,
                       con ? DeviceOutput::kConsole : DeviceOutput::kDiscard),
      handle);
}

bool has_device(std::string_view path, Device& dev, int& drive) {
  DosPath p;
  if (!parse_path(path, false, p)) return false;
  dev = device_of(p);
  drive = p.drive;
  return true;
}

bool read_only(const Resolved& r) {
  std::uint8_t a = 0;
  return r.disk->attributes(r, a) && (a & kAttrReadOnly) != 0;
}

}  // namespace

Device device_of(const DosPath& p) {
  return p.parts.empty() ? Device::kNone : names::device_of(p.parts.back());
}

Device device_of_path(std::string_view path) {
  DosPath p;
  const int saved = state().error;
  const bool parsed = parse_path(path, false, p);
  state().error = saved;
  return parsed ? device_of(p) : Device::kNone;
}

bool names_device(std::string_view path) {
  DosPath p;
  return parse_path(path, false, p) && device_of(p) != Device::kNone;
}

OpenFile* handle_file(Handle handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  std::shared_ptr<OpenFile>& f = state().files[handle];
  // A standard handle is always open: closed, it is its device again.
  if (!f && handle < 5) f = standard_device(handle);
  return f.get();
}

int host_fd(Handle handle) {
  const OpenFile* f = handle_file(handle);
  return f ? f->host_descriptor() : -1;
}

void reset_files() {
  for (auto& f : state().files) f.reset();
}

void dos_time_of(long long seconds, std::uint16_t& time, std::uint16_t& date) {
  const names::Stamp stamp = names::stamp_of(static_cast<std::time_t>(seconds));
  time = stamp.time;
  date = stamp.date;
}

long long host_time_of(std::uint16_t time, std::uint16_t date) {
  std::tm tm = names::unpack(names::Stamp{time, date});
  return static_cast<long long>(std::mktime(&tm));
}

}  // namespace detail

using detail::fail;
using detail::state;

bool open(std::string_view path, Access access, Handle& handle) {
  detail::Device dev = detail::Device::kNone;
  int drive = 0;
  if (!detail::has_device(path, dev, drive)) return false;
  if (dev != detail::Device::kNone) return detail::open_device(dev, access, drive, handle);
  if (detail::free_slot() < 0) return fail(kTooManyOpenFiles);
  const bool writing = access != Access::kRead;
  detail::Resolved r;
  if (!detail::resolve(path, writing, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (r.is_dir) return fail(kAccessDenied);
  if (writing && detail::read_only(r)) return fail(kAccessDenied);
  std::shared_ptr<detail::OpenFile> file;
  return r.disk->open(r, access, file) && detail::take_handle(std::move(file), handle);
}

namespace {

bool create_file(std::string_view path, std::uint8_t attributes, bool must_be_new, Handle& handle) {
  detail::Device dev = detail::Device::kNone;
  int drive = 0;
  if (!detail::has_device(path, dev, drive)) return false;
  if (dev != detail::Device::kNone)
    return detail::open_device(dev, Access::kReadWrite, drive, handle);
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kAccessDenied);
  if (detail::free_slot() < 0) return fail(kTooManyOpenFiles);
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (r.name.empty() || r.is_dir) return fail(kAccessDenied);
  if (r.exists && must_be_new) return fail(kFileExists);
  if (r.exists && detail::read_only(r)) return fail(kAccessDenied);
  std::shared_ptr<detail::OpenFile> file;
  return r.disk->create(r, attributes, file) && detail::take_handle(std::move(file), handle);
}

}  // namespace

bool create(std::string_view path, std::uint8_t attributes, Handle& handle) {
  return create_file(path, attributes, false, handle);
}

bool create_new(std::string_view path, std::uint8_t attributes, Handle& handle) {
  return create_file(path, attributes, true, handle);
}

bool close(Handle handle) {
  if (!detail::handle_file(handle)) return fail(kInvalidHandle);
  // A file closes with its last handle.
  state().files[handle].reset();
  return true;
}

bool duplicate_handle(Handle handle, Handle& copy) {
  if (!detail::handle_file(handle)) return fail(kInvalidHandle);
  return detail::take_handle(state().files[handle], copy);
}

bool force_duplicate_handle(Handle handle, Handle copy) {
  if (!detail::handle_file(handle) || copy < 0 || copy >= kMaxHandles) return fail(kInvalidHandle);
  state().files[copy] = state().files[handle];
  return true;
}

bool read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  detail::OpenFile* f = detail::handle_file(handle);
  if (!f) return fail(kInvalidHandle);
  if (f->access() == Access::kWrite) return fail(kAccessDenied);
  return f->read(buffer, count, done);
}

bool write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  detail::OpenFile* f = detail::handle_file(handle);
  if (!f) return fail(kInvalidHandle);
  if (f->access() == Access::kRead) return fail(kAccessDenied);
  return f->write(buffer, count, done);
}

bool seek(Handle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) {
  detail::OpenFile* f = detail::handle_file(handle);
  return f ? f->seek(offset, origin, position) : fail(kInvalidHandle);
}

bool file_size(Handle handle, std::uint32_t& size) {
  size = 0;
  detail::OpenFile* f = detail::handle_file(handle);
  return f ? f->size(size) : fail(kInvalidHandle);
}

bool file_time(Handle handle, std::uint16_t& time, std::uint16_t& date) {
  detail::OpenFile* f = detail::handle_file(handle);
  return f ? f->time(time, date) : fail(kInvalidHandle);
}

bool set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) {
  detail::OpenFile* f = detail::handle_file(handle);
  return f ? f->set_time(time, date) : fail(kInvalidHandle);
}

bool delete_file(std::string_view path) {
  if (detail::names_device(path)) return fail(kAccessDenied);
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (r.is_dir || detail::read_only(r)) return fail(kAccessDenied);
  return r.disk->remove(r);
}

bool rename(std::string_view from, std::string_view to) {
  detail::Resolved a;
  if (!detail::resolve(from, true, a)) return false;
  if (!a.exists) return fail(kFileNotFound);
  if (a.name.empty()) return fail(kAccessDenied);
  detail::Resolved b;
  if (!detail::resolve(to, true, b)) return false;
  if (a.dos.drive != b.dos.drive) return fail(kNotSameDevice);
  if (b.name.empty() || b.exists) return fail(kAccessDenied);
  // A directory is renamed only within its parent.
  const auto parent = [](const detail::Resolved& r) {
    return std::vector<std::string>(r.dos.parts.begin(), r.dos.parts.end() - 1);
  };
  if (a.is_dir && parent(a) != parent(b)) return fail(kAccessDenied);
  if (detail::names_device(to)) return fail(kAccessDenied);
  return a.disk->rename(a, b);
}

bool get_attributes(std::string_view path, std::uint8_t& attributes) {
  detail::Resolved r;
  if (!detail::resolve(path, false, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (!r.disk->attributes(r, attributes)) return fail(kFileNotFound);
  return true;
}

bool set_attributes(std::string_view path, std::uint8_t attributes) {
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kAccessDenied);
  return r.disk->set_attributes(r, attributes);
}

// ---------------------------------------------------------------------------
// TextFile

TextFile::~TextFile() {
  close();
}

TextFile::TextFile(TextFile&& other) noexcept {
  *this = std::move(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    eof_ = other.eof_;
    error_ = other.error_;
    pos_ = other.pos_;
    len_ = other.len_;
    std::memcpy(buf_, other.buf_, sizeof buf_);
    other.handle_ = -1;
  }
  return *this;
}

bool TextFile::open(std::string_view path, const char* mode) {
  close();
  std::string_view m = mode ? mode : "";
  if (m.size() == 2 && m[1] == 't') m = m.substr(0, 1);
  eof_ = error_ = false;
  pos_ = len_ = 0;
  Handle h = -1;
  if (m == "r") {
    if (!dos::open(path, Access::kRead, h)) return false;
  } else if (m == "w") {
    if (!dos::create(path, 0, h)) return false;
  } else if (m == "a") {
    if (!dos::open(path, Access::kWrite, h)) {
      if (last_error() != kFileNotFound || !dos::create(path, 0, h)) return false;
    }
    std::uint32_t pos = 0;
    dos::seek(h, 0, SeekOrigin::kEnd, pos);
  } else {
    return fail(kInvalidAccess);
  }
  handle_ = h;
  return true;
}

bool TextFile::fill() {
  if (eof_ || handle_ < 0) return false;
  std::size_t got = 0;
  if (!dos::read(handle_, buf_, sizeof buf_, got)) {
    error_ = true;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = got;
  if (got == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

int TextFile::getc() {
  if (eof_ || handle_ < 0) return -1;
  if (pos_ >= len_ && !fill()) return -1;
  unsigned char c = buf_[pos_++];
  if (c == 0x1A) {
    eof_ = true;
    return -1;
  }
  if (c == '\r') {
    if (pos_ >= len_ && !fill()) return '\r';
    if (buf_[pos_] == '\n') {
      ++pos_;
      return '\n';
    }
  }
  return c;
}

bool TextFile::gets(char* buffer, std::size_t size) {
  if (size == 0) return false;
  std::size_t n = 0;
  while (n + 1 < size) {
    int c = getc();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return n > 0;
}

bool TextFile::puts(std::string_view text) {
  if (handle_ < 0) return fail(kInvalidHandle);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  std::size_t done = 0;
  if (!dos::write(handle_, out.data(), out.size(), done)) return false;
  if (done != out.size()) return fail(kWriteFault);
  return true;
}

bool TextFile::close() {
  if (handle_ < 0) return true;
  bool ok = dos::close(handle_);
  handle_ = -1;
  return ok;
}

}  // namespace host::dos
