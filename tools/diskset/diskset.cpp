#include "tools/diskset/diskset.h"

#include <cstdio>
#include <map>
#include <set>

#include "host/dos_names.h"

namespace diskset {

namespace {

// Does the fixed field hold a terminator? A field without one is text the
// writer did not mean to end there.
bool terminated(const std::uint8_t* field, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (field[i] == 0) return true;
  }
  return false;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

std::string record_label(std::size_t i, const IndexRecord& r) {
  return "index record " + std::to_string(i + 1) + " (" + r.filename + ")";
}

bool check_record(const IndexRecord& r, std::string& why) {
  if (r.compression != kStored && r.compression != kImploded) {
    why = "unknown compression " + std::to_string(r.compression);
    return false;
  }
  if (r.first_disk_number < 1 || r.first_disk_number > kMaxDisks) {
    why = "disk number " + std::to_string(r.first_disk_number) + " out of range";
    return false;
  }
  if (r.first_disk_offset < 0 || r.size < 0 || r.decompress_size < 0) {
    why = "negative offset or size";
    return false;
  }
  if (r.compression == kStored && r.size != r.decompress_size) {
    why = "stored file whose sizes differ";
    return false;
  }
  return true;
}

}  // namespace

std::string data_file_name(int disk) {
  char name[16];
  std::snprintf(name, sizeof name, "REDURID.%03d", disk);
  return name;
}

bool valid_83_name(std::string_view name) {
  return host::dos::names::valid_83(name);
}

bool device_name(std::string_view name) {
  const std::string base = upper(name.substr(0, name.find('.')));
  for (std::string_view device : {"NUL", "CON", "AUX", "PRN"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= (base[0] == 'C' ? '4' : '3');
}

std::string upper(std::string_view text) {
  return host::dos::names::upper(text);
}

std::string temp_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "~RV%05d.TMP", number % 100000);
  return name;
}

bool is_temp_name(std::string_view name) {
  if (name.size() != 12) return false;
  const std::string u = upper(name);
  if (u.compare(0, 3, "~RV") != 0 || u.compare(8, 4, ".TMP") != 0) return false;
  for (std::size_t i = 3; i < 8; ++i) {
    if (u[i] < '0' || u[i] > '9') return false;
  }
  return true;
}

bool parse_target(std::string_view text, Target& out, std::string& why) {
  out = Target{};
  const std::size_t semi = text.find(';');
  if (semi == std::string_view::npos) {
    why = "target text without ';'";
    return false;
  }
  const std::string_view sizes = text.substr(0, semi);
  if (sizes.empty()) {
    why = "target text without installation sizes";
    return false;
  }
  for (char c : sizes) {
    if (c < '1' || c > '3') {
      why = "installation size '" + std::string(1, c) + "' is not 1, 2 or 3";
      return false;
    }
    out.sizes |= 1u << (c - '0');
  }
  const std::string_view dir = text.substr(semi + 1);
  if (dir.empty()) return true;
  for (std::string_view part : split(dir, '\\')) {
    if (!valid_83_name(part)) {
      why = "directory \"" + std::string(dir) + "\" is not a relative path of 8.3 names";
      return false;
    }
    out.subdirs.push_back(upper(part));
  }
  return true;
}

std::string format_target(std::string_view size_digits, const std::vector<std::string>& subdirs) {
  std::string r(size_digits);
  r += ';';
  for (std::size_t i = 0; i < subdirs.size(); ++i) {
    if (i > 0) r += '\\';
    r += subdirs[i];
  }
  return r;
}

bool parse_index(std::span<const std::uint8_t> bytes, Index& out, std::string& why) {
  out = Index{};
  if (bytes.size() < kIndexHeaderSize) {
    why = "index shorter than its header";
    return false;
  }
  std::uint8_t head[kIndexHeaderSize];
  std::copy_n(bytes.begin(), kIndexHeaderSize, head);
  out.header = decode_index_header(head);
  const int count = out.header.num_files;
  if (count < 0) {
    why = "index lists a negative number of files";
    return false;
  }
  const std::size_t held = (bytes.size() - kIndexHeaderSize) / kIndexRecordSize;
  if (static_cast<std::size_t>(count) > held) {
    why = "index lists " + std::to_string(count) + " files but holds " + std::to_string(held);
    return false;
  }
  const std::size_t used = kIndexHeaderSize + static_cast<std::size_t>(count) * kIndexRecordSize;
  if (bytes.size() != used) {
    why = "index lists " + std::to_string(count) + " files but holds " +
          std::to_string(bytes.size() - used) + " more bytes after them";
    return false;
  }
  std::set<std::string> seen;
  std::map<std::string, std::size_t> directories;  // every directory a record needs, by path
  out.entries.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    std::uint8_t raw[kIndexRecordSize];
    std::copy_n(
        bytes.begin() + static_cast<std::ptrdiff_t>(kIndexHeaderSize + i * kIndexRecordSize),
        kIndexRecordSize, raw);
    Entry e;
    e.record = decode_index_record(raw);
    const std::string label = record_label(i, e.record);
    if (!terminated(raw, 13) || !terminated(raw + 13, 64)) {
      why = label + ": text field without terminator";
      return false;
    }
    if (!valid_83_name(e.record.filename) || is_temp_name(e.record.filename)) {
      why = label + ": not a plain 8.3 file name";
      return false;
    }
    std::string reason;
    if (!parse_target(e.record.target, e.target, reason) || !check_record(e.record, reason)) {
      why = label + ": " + reason;
      return false;
    }
    for (const std::string& part : e.target.subdirs) {
      if (device_name(part)) {
        why = label + ": directory " + part + " is a DOS device name";
        return false;
      }
    }
    if (device_name(e.record.filename)) {
      why = label + ": " + upper(e.record.filename) + " is a DOS device name";
      return false;
    }
    const std::string name = upper(e.record.filename);
    std::copy(name.begin(), name.end(), e.record.filename);
    for (const std::string& d : e.target.subdirs) e.path += d + "\\";
    e.path += name;
    if (!seen.insert(e.path).second) {
      why = label + ": " + e.path + " listed twice";
      return false;
    }
    std::string dir;
    for (const std::string& d : e.target.subdirs) {
      dir += (dir.empty() ? "" : "\\") + d;
      directories.emplace(dir, i);
    }
    out.entries.push_back(std::move(e));
  }
  // A name is a file or a directory, never both.
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    const auto clash = directories.find(out.entries[i].path);
    if (clash == directories.end()) continue;
    const std::size_t other = clash->second;
    why = record_label(i, out.entries[i].record) + ": " + out.entries[i].path +
          " is the directory of " + record_label(other, out.entries[other].record);
    return false;
  }
  return true;
}

std::vector<std::uint8_t> encode_index(std::string_view name,
                                       const std::vector<IndexRecord>& records) {
  std::vector<std::uint8_t> out(kIndexHeaderSize + records.size() * kIndexRecordSize);
  IndexHeader h;
  h.num_files = static_cast<std::int16_t>(records.size());
  const std::size_t n = std::min(name.size(), sizeof h.name - 1);
  std::copy_n(name.begin(), n, h.name);
  std::uint8_t head[kIndexHeaderSize];
  encode_index_header(h, head);
  std::copy_n(head, kIndexHeaderSize, out.begin());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::uint8_t raw[kIndexRecordSize];
    encode_index_record(records[i], raw);
    std::copy_n(raw, kIndexRecordSize,
                out.begin() + static_cast<std::ptrdiff_t>(kIndexHeaderSize + i * kIndexRecordSize));
  }
  return out;
}

bool parse_command_tail(std::string_view tail, CommandTail& out, std::string& why) {
  out = CommandTail{};
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    if (i > start) words.push_back(tail.substr(start, i - start));
  }
  if (words.size() != 3) {
    why = "usage: RIVERER DRIVE: TARGET -SWITCHES (e.g. A: C:\\GAME -c1)";
    return false;
  }
  const std::string_view drive = words[0];
  const char letter = drive.empty() ? 0 : upper(drive.substr(0, 1))[0];
  if (drive.size() != 2 || drive[1] != ':' || letter < 'A' || letter > 'Z') {
    why = "source drive \"" + std::string(drive) + "\" is not a drive letter and colon";
    return false;
  }
  out.drive = letter - 'A';
  if (words[1].size() > 127 || words[1].find('\0') != std::string_view::npos) {
    why = "target directory name too long";
    return false;
  }
  out.target = std::string(words[1]);
  const std::string_view sw = words[2];
  const char last = sw.empty() ? 0 : sw.back();
  if (sw.size() < 2 || sw[0] != '-' || last < '0' || last > '3') {
    why = "switches \"" + std::string(sw) + "\" are not '-', letters and a size digit 0-3";
    return false;
  }
  for (char c : sw.substr(1, sw.size() - 2)) {
    const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (std::string_view("cmwl").find(l) == std::string_view::npos) {
      why = "unknown switch '" + std::string(1, c) + "'";
      return false;
    }
    out.letters += l;
  }
  out.size = last - '0';
  return true;
}

bool plan_layout(const std::vector<std::uint64_t>& stream_sizes, std::uint64_t first_room,
                 std::uint64_t disk_size, Layout& out, std::string& why,
                 const std::vector<bool>& aligned) {
  out = Layout{};
  if (disk_size == 0 || disk_size > 0x7FFFFFFF || first_room > disk_size) {
    why = "disk size must be 1 to 2147483647 bytes";
    return false;
  }
  int disk = 1;
  std::uint64_t offset = 0;
  std::uint64_t room = first_room;
  out.disk_bytes.assign(1, 0);
  auto next_disk = [&] {
    ++disk;
    offset = 0;
    room = disk_size;
    out.disk_bytes.push_back(0);
  };
  for (std::size_t i = 0; i < stream_sizes.size(); ++i) {
    const std::uint64_t size = stream_sizes[i];
    if (size > 0 && i < aligned.size() && aligned[i] && offset % kStreamAlignment != 0) {
      const std::uint64_t pad = kStreamAlignment - offset % kStreamAlignment;
      if (pad < room - offset) {
        offset += pad;
        out.disk_bytes.back() += pad;
      } else {
        offset = room;  // the padding would fill the disk: the stream starts on the next
      }
    }
    if (offset == room && size > 0) next_disk();
    out.places.push_back({disk, offset});
    std::uint64_t left = size;
    while (left > 0 && disk <= kMaxDisks) {
      const std::uint64_t take = std::min(left, room - offset);
      offset += take;
      left -= take;
      out.disk_bytes.back() += take;
      if (left > 0) next_disk();
    }
    if (disk > kMaxDisks) {
      why = "the data needs more than " + std::to_string(kMaxDisks) + " disks";
      return false;
    }
  }
  return true;
}

}  // namespace diskset
