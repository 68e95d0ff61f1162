// Find first / find next: the disk lists the directory, the DOS rules
// (wildcards on 8.3 names, which attributes show, the volume label) are
// applied here, the same for every kind of disk.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/dos.h"
#include "host/dos_disk.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace detail {
namespace {

void fill_record(FindRecord& rec, std::string_view name, const FoundEntry& e) {
  rec.attr = e.attr;
  rec.time = e.time;
  rec.date = e.date;
  rec.size = e.size;
  std::size_t n = std::min<std::size_t>(name.size(), 12);
  std::memcpy(rec.name, name.data(), n);
  rec.name[n] = 0;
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
  if (!detail::resolve_path(p, false, dir)) {
    if (last_error() == kFileNotFound) set_last_error(kPathNotFound);
    return false;
  }
  if (!dir.exists || !dir.is_dir || !dir.disk->enterable(dir)) return fail(kPathNotFound);
  record.search_drive = p.drive;
  record.search_at_root = p.parts.empty();
  detail::to_fcb(last, record.search_pattern);
  record.search_attr = attributes;
  record.search_next = 0;
  if (attributes == kAttrVolume) {
    record.search_next = static_cast<std::size_t>(-1);
    detail::FoundEntry e;
    e.attr = kAttrVolume;
    std::string label = dir.disk->volume_label(e.time, e.date);
    if (label.size() > 8) label = label.substr(0, 8) + "." + label.substr(8);
    char n[11];
    detail::to_fcb(label, n);
    if (!record.search_at_root || label.empty() || !detail::fcb_match(record.search_pattern, n))
      return fail(kNoMoreFiles);
    detail::fill_record(record, label, e);
    return true;
  }
  if (!dir.disk->list(dir, record.search_listing)) return false;
  return find_next(record);
}

bool find_next(FindRecord& record) {
  if (record.search_drive < 0 || record.search_next == static_cast<std::size_t>(-1))
    return fail(kNoMoreFiles);
  if (!record.search_listing) return fail(kNoMoreFiles);
  const detail::DirectoryListing& listing = *record.search_listing;
  const std::uint8_t hidden_mask = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (std::size_t i = record.search_next; i < listing.count(); ++i) {
    const std::string& name = listing.name(i);
    char n[11];
    detail::to_fcb(name, n);
    if (!detail::fcb_match(record.search_pattern, n)) continue;
    detail::FoundEntry e;
    if (!listing.describe(i, e)) continue;
    if ((e.attr & hidden_mask) & ~record.search_attr) continue;
    detail::fill_record(record, name, e);
    record.search_next = i + 1;
    return true;
  }
  record.search_next = listing.count();
  return fail(kNoMoreFiles);
}

}  // namespace host::dos
