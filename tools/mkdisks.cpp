// mkdisks: turns a directory tree into a disk set for the installer.
//
//   mkdisks [--disk-size BYTES] [--images] [--compress] [--sizes FILE]
//           [--programs DIR] [--name NAME] [--table FILE] SOURCE OUTPUT
//   mkdisks --default-table FILE
//
// Writes OUTPUT/DISK1 ... OUTPUT/DISKn. Every disk holds its data file
// (REDURID.001, REDURID.002, ...); disk 1 also holds the master index
// REDURID.IDX and the README files of SOURCE's top level. The sum of those
// files' sizes on a disk never exceeds BYTES (default 1,457,664). Beside them
// on disk 1, not counted, go the copier RIVERER.EXE and the installers
// INSTALL.EXE and UPDATE.EXE (the programs riverer, install and update from
// DIR, by default the folder of mkdisks itself): they are this machine's
// programs standing for DOS programs a fraction of their size.
// docs/disk-set.md describes the layout.
//
// With --images the disks are FAT12 floppy images OUTPUT/DISK1.IMG ...
// OUTPUT/DISKn.IMG instead of folders, and BYTES is the size of the image of
// a standard format (default 1,474,560, a 1.44M disk); what a disk holds is
// then bounded by the clusters of that format. The programs are left out of
// the images, where they could not start: the installer runs from DIR and
// takes the copier beside it.
//
// --table FILE (or an INSTALL.TBL at SOURCE's top) is the installers' game
// table: checked, its missing size figures filled in from the set, and
// written as INSTALL.TBL onto disk 1 and into the set. --default-table
// writes the built-in table to FILE as a commented file to edit.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/implode.h"
#include "host/dos_names.h"
#include "host/printable.h"
#include "installer/game_table_reader.h"
#include "tools/common/fat_floppy.h"
#include "tools/diskset/diskset.h"
#include "tools/diskset/table_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxFiles = 32767;
constexpr std::size_t kTargetRoom = 63;  // the target field, less its terminator
// Stored files from this size on start on a page boundary of their data file.
constexpr std::uint64_t kAlignFrom = 64 * 1024;

int usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: mkdisks [--disk-size BYTES] [--first-disk-size BYTES] [--images]\n"
               "               [--compress] [--sizes FILE] [--programs DIR] [--name NAME]\n"
               "               [--table FILE] SOURCE OUTPUT\n"
               "       mkdisks --default-table FILE\n"
               "Writes the disk set OUTPUT/DISK1 ... OUTPUT/DISKn of the files under SOURCE.\n");
  return status;
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "mkdisks: %s\n", host::printable(why).c_str());
  std::exit(1);
}

struct Options {
  std::uint64_t disk_size = diskset::kDefaultDiskSize;
  bool disk_size_given = false;
  std::uint64_t first_disk_size = 0;  // 0: disk 1 is as large as the others
  bool images = false;
  bool compress = false;
  std::string sizes_file;
  std::string programs;
  std::string name;
  std::string table;
  std::string source;
  std::string output;
};

// One file of the source tree.
struct SourceFile {
  fs::path host;
  std::string dos_path;  // "DATA\CAR01.DAT"
  std::vector<std::string> subdirs;
  std::string name;
  std::string sizes = "123";
  std::uint64_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  Bytes imploded;  // kept when smaller than the file
  bool stored() const { return imploded.empty(); }
  std::uint64_t stream_size() const { return stored() ? size : imploded.size(); }
};

bool parse_number(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != 0 || text[0] == '-') return false;
  out = v;
  return true;
}

Options parse_options(int argc, char** argv) {
  Options o;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") std::exit(usage(0));
    if (arg == "--images") {
      o.images = true;
    } else if (arg == "--compress") {
      o.compress = true;
    } else if (arg == "--disk-size" && has_value) {
      if (!parse_number(argv[++i], o.disk_size) || o.disk_size == 0 || o.disk_size > 0x7FFFFFFF) {
        die("--disk-size wants a number of bytes from 1 to 2147483647");
      }
      o.disk_size_given = true;
    } else if (arg == "--first-disk-size" && has_value) {
      if (!parse_number(argv[++i], o.first_disk_size) || o.first_disk_size == 0 ||
          o.first_disk_size > 0x7FFFFFFF) {
        die("--first-disk-size wants a number of bytes from 1 to 2147483647");
      }
    } else if (arg == "--sizes" && has_value) {
      o.sizes_file = argv[++i];
    } else if (arg == "--programs" && has_value) {
      o.programs = argv[++i];
    } else if (arg == "--name" && has_value) {
      o.name = argv[++i];
    } else if (arg == "--table" && has_value) {
      o.table = argv[++i];
    } else if (arg == "--default-table" && has_value) {
      std::string why;
      if (!table_file::write_text(argv[++i], table_file::default_text(), why)) die(why);
      std::exit(0);
    } else if (!arg.empty() && arg[0] == '-') {
      std::exit(usage(2));
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() != 2) std::exit(usage(2));
  if (o.images && o.first_disk_size != 0) {
    die("--first-disk-size is for folder sets: the images are all of one floppy format");
  }
  if (o.images) {
    if (!o.disk_size_given) o.disk_size = fat_floppy::kDefaultImageBytes;
    if (!fat_floppy::format_of_size(o.disk_size)) {
      die("--images wants the --disk-size of a standard floppy image: " +
          fat_floppy::format_list());
    }
  }
  o.source = rest[0];
  o.output = rest[1];
  if (o.programs.empty()) {
    std::error_code ec;
    o.programs = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
  }
  if (o.name.empty()) {
    std::error_code ec;
    fs::path p = fs::absolute(o.source, ec).lexically_normal();
    if (ec) die("cannot name " + o.source + ": " + ec.message());
    if (p.filename().empty()) p = p.parent_path();
    o.name = diskset::upper(p.filename().string());
  }
  return o;
}

// The file's modification time as a DOS date and time (local time, two
// seconds a step, 1980 to 2107).
void dos_stamp(const fs::path& p, std::uint16_t& date, std::uint16_t& time) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) die("cannot read " + p.string());
  const host::dos::names::Stamp stamp = host::dos::names::stamp_of(st.st_mtime);
  date = stamp.date;
  time = stamp.time;
}

Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) die("cannot read " + p.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<SourceFile> scan_source(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) die(root.string() + " is not a directory");
  std::vector<SourceFile> files;
  std::map<std::string, std::string> seen;  // DOS path -> host path
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    const bool regular = it->is_regular_file(entry_ec);
    const fs::path rel = it->path().lexically_relative(root);
    if (entry_ec) die("cannot read " + it->path().string() + ": " + entry_ec.message());
    if (!regular) continue;
    SourceFile f;
    f.host = it->path();
    for (const fs::path& part : rel) {
      const std::string s = part.string();
      if (!diskset::valid_83_name(s))
        die("\"" + rel.string() + "\": \"" + s + "\" is not an 8.3 DOS name");
      f.subdirs.push_back(diskset::upper(s));
    }
    f.name = f.subdirs.back();
    f.subdirs.pop_back();
    if (diskset::is_temp_name(f.name))
      die("\"" + rel.string() + "\": the copier's temporary names are reserved");
    for (const std::string& d : f.subdirs) f.dos_path += d + "\\";
    f.dos_path += f.name;
    if (diskset::format_target("123", f.subdirs).size() > kTargetRoom) {
      die("\"" + rel.string() + "\": directory too deep for the index");
    }
    const auto [at, fresh] = seen.emplace(f.dos_path, rel.string());
    if (!fresh) die("\"" + rel.string() + "\" and \"" + at->second + "\" are the same DOS name");
    f.size = it->file_size(entry_ec);
    if (entry_ec) die("cannot read " + it->path().string() + ": " + entry_ec.message());
    if (f.size > 0x7FFFFFFF) die("\"" + rel.string() + "\" is larger than 2 GiB");
    dos_stamp(f.host, f.date, f.time);
    files.push_back(std::move(f));
  }
  if (ec) die("cannot read " + root.string() + ": " + ec.message());
  if (files.size() > kMaxFiles) die("more than 32,767 files");
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.dos_path < b.dos_path; });
  return files;
}

// "SOUND/ROLAND.DRV 1" lines; blank lines and lines starting with '#' are skipped.
void apply_sizes(const std::string& path, std::vector<SourceFile>& files) {
  std::ifstream in(path);
  if (!in) die("cannot read " + path);
  std::map<std::string, std::string> wanted;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t gap = line.find_first_of(" \t", first);
    const std::size_t digits_at =
        gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
    const std::string where = path + ":" + std::to_string(number);
    if (digits_at == std::string::npos) die(where + ": wants RELATIVE/PATH DIGITS");
    std::string rel = diskset::upper(line.substr(first, gap - first));
    std::replace(rel.begin(), rel.end(), '/', '\\');
    const std::size_t end = line.find_last_not_of(" \t");
    const std::string digits = line.substr(digits_at, end + 1 - digits_at);
    diskset::Target check;
    std::string why;
    if (!diskset::parse_target(digits + ";", check, why)) die(where + ": " + why);
    if (!wanted.emplace(rel, digits).second) die(where + ": " + rel + " given twice");
  }
  for (SourceFile& f : files) {
    const auto it = wanted.find(f.dos_path);
    if (it == wanted.end()) continue;
    f.sizes = it->second;
    wanted.erase(it);
  }
  if (!wanted.empty()) die(path + ": no file " + wanted.begin()->first + " in the source");
}

// A file disk 1 holds besides its data: a program or a README file.
struct Program {
  fs::path host;
  std::string dos_name;
};

constexpr std::pair<const char*, const char*> kPrograms[] = {{"riverer", diskset::kCopierName},
                                                             {"install", diskset::kInstallName},
                                                             {"update", diskset::kUpdateName}};

// The copier and the installers, from DIR.
std::vector<Program> programs_of(const Options& o) {
  std::vector<Program> out;
  for (const auto& [host, dos] : kPrograms) {
    const fs::path p = fs::path(o.programs) / host;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) {
      die("no program " + p.string() + " for " + dos +
          " (build it, or name its folder with --programs DIR)");
    }
    out.push_back({p, dos});
  }
  return out;
}

// SOURCE's top-level README files, which disk 1 holds too.
std::vector<Program> readmes_of(const std::vector<SourceFile>& files) {
  std::vector<Program> out;
  for (const SourceFile& f : files) {
    if (f.subdirs.empty() && (f.name == "README" || f.name.rfind("README.", 0) == 0)) {
      out.push_back({f.host, f.name});
    }
  }
  return out;
}

// Where the installer runs from when the programs are not on the disks.
std::string programs_note(const Options& o) {
  std::error_code ec;
  fs::path dir = fs::absolute(o.programs, ec);
  if (ec) dir = o.programs;
  return "mkdisks: the programs are not on the images (they could not start inside one): run " +
         (dir / "install").lexically_normal().string() + ", which takes the copier beside it";
}

// Writes the data streams into the disks' data files as the layout splits them.
class DataWriter {
 public:
  DataWriter(const fs::path& output, const diskset::Layout& layout)
      : output_(output), layout_(layout) {
    for (std::size_t d = 1; d <= layout.disk_bytes.size(); ++d) {
      std::ofstream touch(file(static_cast<int>(d)), std::ios::binary | std::ios::trunc);
      if (!touch) die("cannot write " + file(static_cast<int>(d)).string());
    }
  }
  void put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (disk_ == 0 || pos_ == layout_.disk_bytes[static_cast<std::size_t>(disk_ - 1)]) next();
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(
          size, layout_.disk_bytes[static_cast<std::size_t>(disk_ - 1)] - pos_));
      out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(take));
      if (!out_) die("cannot write " + file(disk_).string());
      data += take;
      size -= take;
      pos_ += take;
    }
  }
  // Zeros up to where the layout puts the next stream (`at`).
  void pad_to(const diskset::Placement& at) {
    static const std::uint8_t kZeros[diskset::kStreamAlignment] = {};
    for (;;) {
      if (disk_ == 0 || pos_ == layout_.disk_bytes[static_cast<std::size_t>(disk_ - 1)]) {
        if (disk_ >= at.disk) break;
        next();
        continue;
      }
      const std::uint64_t end =
          disk_ < at.disk ? layout_.disk_bytes[static_cast<std::size_t>(disk_ - 1)] : at.offset;
      if (pos_ >= end) break;
      put(kZeros, static_cast<std::size_t>(std::min<std::uint64_t>(end - pos_, sizeof kZeros)));
    }
  }
  void finish() {
    if (!out_.is_open()) return;
    out_.close();
    if (!out_) die("cannot write " + file(disk_).string());
  }

 private:
  fs::path file(int disk) const {
    return output_ / ("DISK" + std::to_string(disk)) / diskset::data_file_name(disk);
  }
  void next() {
    if (disk_ > 0) finish();
    ++disk_;
    if (static_cast<std::size_t>(disk_) > layout_.disk_bytes.size())
      die("data larger than its layout");
    out_.open(file(disk_), std::ios::binary | std::ios::app);
    if (!out_) die("cannot write " + file(disk_).string());
    pos_ = 0;
  }

  fs::path output_;
  const diskset::Layout& layout_;
  std::ofstream out_;
  int disk_ = 0;
  std::uint64_t pos_ = 0;
};

void write_stream(const SourceFile& f, DataWriter& data) {
  if (!f.stored()) {
    data.put(f.imploded.data(), f.imploded.size());
    return;
  }
  std::ifstream in(f.host, std::ios::binary);
  std::vector<char> buffer(1 << 18);
  std::uint64_t left = f.size;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!in.read(buffer.data(), static_cast<std::streamsize>(n)))
      die("cannot read " + f.host.string());
    data.put(reinterpret_cast<const std::uint8_t*>(buffer.data()), n);
    left -= n;
  }
}

void copy_program(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) die("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// A table refused: one line, status 2, before anything is written.
[[noreturn]] void refuse_table(const std::string& why) {
  std::fprintf(stderr, "mkdisks: %s\n", why.c_str());
  std::exit(2);
}

// The checked table, its figures filled in from `files`, joins the set as
// INSTALL.TBL (every size installs it) and goes onto disk 1.
void add_table(game_table::Table table, const std::string& path, std::vector<SourceFile>& files) {
  std::vector<table_file::SetFile> set;
  set.reserve(files.size());
  for (const SourceFile& f : files) set.push_back({f.sizes, f.size});
  std::string why;
  if (!table_file::fill_sizes(table, set, path, why)) refuse_table(why);
  const std::string host = table_file::write_temporary(game_table::format_table(table), why);
  if (host.empty()) die(why);
  SourceFile f;
  f.host = host;
  f.name = f.dos_path = game_table::kTableFileName;
  std::error_code ec;
  f.size = fs::file_size(f.host, ec);
  if (ec) die("cannot read " + f.host.string() + ": " + ec.message());
  dos_stamp(f.host, f.date, f.time);
  files.push_back(std::move(f));
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.dos_path < b.dos_path; });
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  // The game table: the one given, else the tree's own; checked first.
  std::string table_path = o.table;
  std::error_code tree_table_error;
  const fs::path tree_table = fs::path(o.source) / game_table::kTableFileName;
  if (table_path.empty() && fs::is_regular_file(tree_table, tree_table_error))
    table_path = tree_table.string();
  game_table::Table table;
  std::string table_why;
  if (!table_path.empty() && !table_file::load(table_path, table, table_why))
    refuse_table(table_why);
  std::vector<SourceFile> files = scan_source(o.source);
  if (!table_path.empty()) {
    // The tree's own copy gives way to the checked one.
    std::erase_if(files, [](const SourceFile& f) {
      return f.subdirs.empty() && f.name == game_table::kTableFileName;
    });
  }
  if (!o.sizes_file.empty()) apply_sizes(o.sizes_file, files);
  if (!table_path.empty()) add_table(table, table_path, files);
  if (o.compress) {
    for (SourceFile& f : files) {
      if (f.size == 0) continue;
      Bytes packed = codec::implode(read_file(f.host), codec::ImplodeMode::binary, 4096);
      if (packed.size() < f.size) f.imploded = std::move(packed);
    }
  }
  // The programs stand for DOS programs of a few tens of kilobytes: on a
  // folder set they go beside the data without counting; images leave them
  // out.
  const std::vector<Program> programs = o.images ? std::vector<Program>() : programs_of(o);
  std::vector<Program> readmes = readmes_of(files);
  for (const SourceFile& f : files) {
    if (f.subdirs.empty() && !table_path.empty() && f.name == game_table::kTableFileName)
      readmes.push_back({f.host, f.name});
  }
  // On an image every file takes whole clusters: the room is what the
  // clusters hold, less the rounding of each file (the data file's at most
  // one cluster).
  const fat_floppy::Format* format = o.images ? fat_floppy::format_of_size(o.disk_size) : nullptr;
  auto taken = [&](std::uint64_t size) { return format ? format->allocated(size) : size; };
  const std::uint64_t disk_room =
      format ? static_cast<std::uint64_t>(format->clusters() - 1) * format->cluster_bytes()
             : o.disk_size;
  std::uint64_t fixed = taken(kIndexHeaderSize + files.size() * kIndexRecordSize);
  for (const Program& p : readmes) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p.host, ec);
    if (ec) die("cannot read " + p.host.string() + ": " + ec.message());
    fixed += taken(size);
  }
  // Disk 1 may be smaller (or larger) than the others in a folder set.
  const std::uint64_t first_room = o.first_disk_size != 0 ? o.first_disk_size : disk_room;
  if (fixed > first_room) {
    die("disk 1 (" + std::to_string(first_room) +
        " bytes) cannot hold its README files and index (" + std::to_string(fixed) + " bytes)");
  }
  std::vector<std::uint64_t> sizes;
  sizes.reserve(files.size());
  for (const SourceFile& f : files) sizes.push_back(f.stream_size());
  // Large stored files start on a page boundary of their data file, so the
  // copier can hand them to the host's file copy whole; on floppy images,
  // where every byte counts and clusters decide the layout, nothing is padded.
  std::vector<bool> aligned;
  if (!format) {
    aligned.reserve(files.size());
    for (const SourceFile& f : files) aligned.push_back(f.stored() && f.size >= kAlignFrom);
  }
  diskset::Layout layout;
  std::string why;
  if (!diskset::plan_layout(sizes, first_room - fixed, disk_room, layout, why, aligned)) die(why);

  const fs::path out(o.output);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) die("cannot create " + out.string() + ": " + ec.message());
  const std::size_t disks = layout.disk_bytes.size();
  auto there = [](const fs::path& p) {
    std::error_code exists_ec;
    return fs::exists(p, exists_ec) || exists_ec;  // what cannot be looked at is replaced too
  };
  for (std::size_t d = 1; there(out / ("DISK" + std::to_string(d))) ||
                          there(out / ("DISK" + std::to_string(d) + ".IMG")) || d <= disks;
       ++d) {
    const fs::path dir = out / ("DISK" + std::to_string(d));
    fs::remove(out / ("DISK" + std::to_string(d) + ".IMG"), ec);
    fs::remove_all(dir, ec);
    if (ec) die("cannot replace " + dir.string() + ": " + ec.message());
    if (d <= disks && !fs::create_directory(dir, ec))
      die("cannot create " + dir.string() + ": " + ec.message());
  }

  DataWriter data(out, layout);
  std::vector<IndexRecord> records;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const SourceFile& f = files[i];
    IndexRecord r;
    std::snprintf(r.filename, sizeof r.filename, "%s", f.name.c_str());
    std::snprintf(r.target, sizeof r.target, "%s",
                  diskset::format_target(f.sizes, f.subdirs).c_str());
    r.date_stamp = f.date;
    r.time_stamp = f.time;
    r.compression = static_cast<std::int16_t>(f.stored() ? diskset::kStored : diskset::kImploded);
    r.first_disk_number = static_cast<std::int16_t>(layout.places[i].disk);
    r.first_disk_offset = static_cast<std::int32_t>(layout.places[i].offset);
    r.size = static_cast<std::int32_t>(f.stream_size());
    r.decompress_size = static_cast<std::int32_t>(f.size);
    records.push_back(r);
    data.pad_to(layout.places[i]);
    write_stream(f, data);
  }
  data.finish();

  const fs::path disk1 = out / "DISK1";
  const Bytes index = diskset::encode_index(o.name, records);
  std::ofstream idx(disk1 / kIndexFileName, std::ios::binary | std::ios::trunc);
  idx.write(reinterpret_cast<const char*>(index.data()),
            static_cast<std::streamsize>(index.size()));
  idx.close();
  if (!idx) die("cannot write " + (disk1 / kIndexFileName).string());
  for (const Program& p : readmes) copy_program(p.host, disk1 / p.dos_name);
  if (format) {
    // Each disk folder becomes its image.
    for (std::size_t d = 1; d <= disks; ++d) {
      const fs::path dir = out / ("DISK" + std::to_string(d));
      std::vector<fat_floppy::File> on_disk;
      for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        on_disk.push_back({it->path().filename().string(), it->path().string()});
      if (ec) die("cannot read " + dir.string() + ": " + ec.message());
      std::sort(on_disk.begin(), on_disk.end(),
                [](const fat_floppy::File& a, const fat_floppy::File& b) {
                  return a.dos_name < b.dos_name;
                });
      const fs::path image = out / ("DISK" + std::to_string(d) + ".IMG");
      if (!fat_floppy::write_image(*format, "DISK" + std::to_string(d), on_disk, image.string(),
                                   why))
        die(why);
      fs::remove_all(dir, ec);
      if (ec) die("cannot remove " + dir.string() + ": " + ec.message());
    }
    std::printf("%s\n", programs_note(o).c_str());
  } else {
    for (const Program& p : programs) copy_program(p.host, disk1 / p.dos_name);
  }
  std::printf("mkdisks: %zu files on %zu disks\n", files.size(), disks);
  return 0;
}
