// libFuzzer target for what the copier reads from outside: the master index
// (REDURID.IDX), the target text of its records, the command tail and the
// name rules.
//
// Any bytes are an index: a parsed index must hold only plain 8.3 names and
// relative paths below the installation directory, re-encoded it must parse
// to the same entries. The same bytes are also tried as a target text, a
// command tail and a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/diskset/diskset.h"

namespace {

using fuzz::check;

// A relative path of 8.3 names, no drive, no parent, no empty component.
bool inside(const std::string& path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string part = path.substr(start, end - start);
    if (!diskset::valid_83_name(part) || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  diskset::Index index;
  std::string why;
  if (diskset::parse_index(bytes, index, why)) {
    std::vector<IndexRecord> records;
    for (const diskset::Entry& e : index.entries) {
      check(inside(e.path));
      check(!diskset::is_temp_name(e.record.filename));
      check(e.record.size >= 0 && e.record.decompress_size >= 0 && e.record.first_disk_offset >= 0);
      check(e.record.first_disk_number >= 1 && e.record.first_disk_number <= diskset::kMaxDisks);
      records.push_back(e.record);
    }
    // The whole index is records, each name a file or a directory, never
    // both, never a device.
    check(size == kIndexHeaderSize + index.entries.size() * kIndexRecordSize);
    std::set<std::string> files;
    std::set<std::string> dirs;
    for (const diskset::Entry& e : index.entries) {
      check(files.insert(e.path).second);
      check(!diskset::device_name(e.record.filename));
      std::string dir;
      for (const std::string& d : e.target.subdirs) {
        check(!diskset::device_name(d));
        dir += (dir.empty() ? "" : "\\") + d;
        dirs.insert(dir);
      }
    }
    for (const std::string& f : files) check(dirs.count(f) == 0);
    diskset::Index again;
    check(diskset::parse_index(diskset::encode_index(index.header.name, records), again, why));
    check(again.entries.size() == index.entries.size());
    for (std::size_t i = 0; i < again.entries.size(); ++i)
      check(again.entries[i].path == index.entries[i].path);
  } else {
    check(!why.empty());
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  diskset::Target target;
  if (diskset::parse_target(text, target, why)) {
    check(target.sizes != 0 && (target.sizes & ~0xEu) == 0);
    diskset::Target again;
    std::string digits;
    for (int d = 1; d <= 3; ++d) {
      if ((target.sizes >> d) & 1) digits += static_cast<char>('0' + d);
    }
    check(diskset::parse_target(diskset::format_target(digits, target.subdirs), again, why));
    check(again.subdirs == target.subdirs && again.sizes == target.sizes);
    for (const std::string& d : target.subdirs) check(inside(d));
  }

  diskset::CommandTail tail;
  if (diskset::parse_command_tail(text, tail, why)) {
    check(tail.drive >= 0 && tail.drive < 26 && tail.size >= 0 && tail.size <= 3);
    check(!tail.target.empty() && tail.target.size() <= 127);
    check(tail.letters.find_first_not_of("cmwl") == std::string::npos);
  }

  if (diskset::valid_83_name(text)) check(text.size() <= 12 && text.find_first_of("\\/:*?. ") != 0);
  if (diskset::is_temp_name(text)) check(diskset::valid_83_name(text));
  return 0;
}
