// Find first / find next over a host directory, with DOS attribute rules and
// wildcard matching on 8.3 names.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace detail {

namespace {

void fill_record(FindRecord& rec, std::string_view name, std::uint8_t attr, const struct stat& st) {
  rec.attr = attr;
  dos_time_of(st.st_mtime, rec.time, rec.date);
  rec.size = (attr & kAttrDirectory)     ? 0
             : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                         : static_cast<std::uint32_t>(st.st_size);
  std::size_t n = std::min<std::size_t>(name.size(), 12);
  std::memcpy(rec.name, name.data(), n);
  rec.name[n] = 0;
}

std::string volume_label(int drive) {
  std::string root = drive_root(drive);
  std::size_t slash = root.rfind('/');
  std::string base = slash == std::string::npos ? root : root.substr(slash + 1);
  std::string label;
  for (unsigned char c : base) {
    if (label.size() >= 11) break;
    if (names::name_char(c)) label += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (label.size() > 8) label.insert(8, ".");
  return label;
}

}  // namespace
}  // namespace detail

using detail::fail;

bool wildcard_match(std::string_view pattern, std::string_view name) {
  return names::wildcard_match(pattern, name);
}

bool find_first(std::string_view pattern, std::uint8_t attributes, FindRecord& record) {
  record = FindRecord{};
  detail::DosPath p;
  if (!detail::parse_path(pattern, true, p)) return false;
  if (p.parts.empty()) return fail(kNoMoreFiles);
  std::string last = p.parts.back();
  p.parts.pop_back();
  detail::Resolved dir;
  if (!detail::resolve(detail::format_path(p), false, dir)) {
    if (last_error() == kFileNotFound) set_last_error(kPathNotFound);
    return false;
  }
  if (!dir.exists || !dir.is_dir || !detail::readable_directory(dir)) return fail(kPathNotFound);
  record.search_drive = p.drive;
  record.search_dir = dir.host;
  record.search_at_root = p.parts.empty();
  detail::to_fcb(last, record.search_pattern);
  record.search_attr = attributes;
  record.search_next = 0;
  if (dir.image) return detail::image_find_first(dir, attributes, record);
  record.search_listing = detail::list_directory(dir.host, detail::drive_root_real(p.drive));
  if (attributes == kAttrVolume) {
    record.search_next = static_cast<std::size_t>(-1);
    std::string label = detail::volume_label(p.drive);
    char n[11];
    detail::to_fcb(label, n);
    if (!record.search_at_root || label.empty() || !detail::fcb_match(record.search_pattern, n)) {
      return fail(kNoMoreFiles);
    }
    struct stat st {};
    ::stat(dir.host.c_str(), &st);
    detail::fill_record(record, label, kAttrVolume, st);
    return true;
  }
  return find_next(record);
}

bool find_next(FindRecord& record) {
  if (record.search_drive < 0 || record.search_next == static_cast<std::size_t>(-1))
    return fail(kNoMoreFiles);
  if (!record.search_listing) return fail(kNoMoreFiles);
  if (record.search_image) return detail::image_find_next(record);
  const auto& entries =
      *std::static_pointer_cast<const std::vector<detail::DirEntry>>(record.search_listing);
  std::size_t dots = record.search_at_root ? 0 : 2;
  std::uint8_t hidden_mask = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (std::size_t i = record.search_next; i < entries.size() + dots; ++i) {
    std::string name;
    std::string host;
    if (i < dots) {
      name = i == 0 ? "." : "..";
      host = i == 0 ? record.search_dir : record.search_dir + "/..";
    } else {
      const detail::DirEntry& e = entries[i - dots];
      name = e.dos_name;
      host = record.search_dir + "/" + e.host_name;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) continue;
    // Only what opens as a file or a directory is listed (no FIFO, socket or
    // device node).
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    bool ok = false;
    std::uint8_t attr = i < dots ? kAttrDirectory : detail::attributes_of(host, ok);
    if (i >= dots && !ok) continue;
    if ((attr & hidden_mask) & ~record.search_attr) continue;
    char n[11];
    detail::to_fcb(name, n);
    if (!detail::fcb_match(record.search_pattern, n)) continue;
    detail::fill_record(record, name, attr, st);
    record.search_next = i + 1;
    return true;
  }
  record.search_next = entries.size() + dots;
  return fail(kNoMoreFiles);
}

}  // namespace host::dos
