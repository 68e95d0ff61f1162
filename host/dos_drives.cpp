// Drives as host directories: the drive map and disk changer, DOS paths and
// 8.3 names, directory listings with short forms, resolution of DOS paths to
// host paths inside their drive, directories and free disk space.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "host/disk_state.h"
#include "host/dos.h"
#include "host/dos_internal.h"
#include "host/ending_signals.h"
#include "host/settings.h"

namespace host::dos {
namespace detail {

namespace {

std::string host_cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

std::string absolute_host(std::string_view p) {
  std::string s(p);
  if (s.empty() || s[0] != '/') s = host_cwd() + "/" + s;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return {};
}

bool within(const std::string& real, const std::string& root_real) {
  if (root_real.empty() || real.empty()) return false;
  if (root_real == "/") return true;
  return real == root_real ||
         (real.size() > root_real.size() && real.compare(0, root_real.size(), root_real) == 0 &&
          real[root_real.size()] == '/');
}

bool any_changer() {
  for (const auto& d : state().drives) {
    if (d.mapped && d.changer()) return true;
  }
  return false;
}

void remove_state_file_at_exit() {
  remove_own_state_file();
}

// The state file this process made, for the signal handler: a fixed buffer
// filled before the handler can see it, as it may only unlink it.
char g_signal_state_path[PATH_MAX] = {};
volatile std::sig_atomic_t g_signal_state_armed = 0;

// Removes the state file when a signal ends the process; the signal then
// goes on to what was in force before (host/ending_signals.h).
ending_signals::Next on_ending_signal(int) {
  if (g_signal_state_armed) {
    g_signal_state_armed = 0;
    ::unlink(g_signal_state_path);
  }
  return ending_signals::Next::kGoOn;
}

// Added once, when the first state file is made.
void remove_state_file_on_signals() {
  static bool added = false;
  if (added) return;
  added = true;
  ending_signals::add(on_ending_signal);
}

// The positions of the changer drives, as the state file holds them.
std::vector<disk_state::Position> changer_positions() {
  std::vector<disk_state::Position> positions;
  for (int i = 0; i < kDriveCount; ++i) {
    const Drive& d = state().drives[i];
    if (d.mapped && d.changer()) positions.push_back({i, d.position});
  }
  return positions;
}

void write_disk_state() {
  State& s = state();
  if (!any_changer()) return;
  if (!s.state_file.empty()) {
    // Only a state file the kit made is ever replaced.
    disk_state::write(s.state_file, changer_positions());
    return;
  }
  const std::string dir = disk_state::folder();
  disk_state::remove_stale(dir);
  std::string reason;
  s.state_file = disk_state::create(dir, changer_positions(), reason);
  if (s.state_file.empty()) return;
  s.own_state_file = true;
  if (s.state_file.size() < sizeof g_signal_state_path) {
    std::memcpy(g_signal_state_path, s.state_file.c_str(), s.state_file.size() + 1);
    g_signal_state_armed = 1;
    remove_state_file_on_signals();
  }
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(remove_state_file_at_exit);
  }
}

int drive_or_current(int drive) {
  return drive == kDefaultDrive ? state().current : drive;
}

std::string join_parts(const std::vector<std::string>& parts) {
  std::string r;
  for (const auto& p : parts) {
    if (!r.empty()) r += '\\';
    r += p;
  }
  return r;
}

}  // namespace

void remove_own_state_file() {
  g_signal_state_armed = 0;
  State& s = state();
  if (s.own_state_file && !s.state_file.empty()) ::unlink(s.state_file.c_str());
  if (s.own_state_file) {
    s.state_file.clear();
    s.own_state_file = false;
  }
}

void sync_disk_state() {
  State& s = state();
  if (s.state_file.empty()) return;
  std::vector<disk_state::Position> positions;
  if (!disk_state::read(s.state_file, positions)) return;
  for (const disk_state::Position& p : positions) {
    if (p.drive < 0 || p.drive >= kDriveCount) continue;
    Drive& d = s.drives[p.drive];
    if (d.mapped && d.changer() && p.position >= 0 && p.position < d.positions())
      d.position = p.position;
  }
}

bool parse_path(std::string_view path, bool allow_wildcards, DosPath& out) {
  State& s = state();
  std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  int drive = s.current;
  if (path.size() >= 2 && path[1] == ':') {
    char l = path[0];
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
    if (l < 'A' || l > 'Z') return fail(kInvalidDrive);
    drive = l - 'A';
    path.remove_prefix(2);
  }
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  std::vector<std::string> parts;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    std::string_view cwd = s.drives[drive].cwd;
    while (!cwd.empty()) {
      std::size_t b = cwd.find('\\');
      parts.emplace_back(cwd.substr(0, b));
      cwd = b == std::string_view::npos ? std::string_view() : cwd.substr(b + 1);
    }
  }
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    std::size_t b = path.find_first_of("\\/");
    pieces.push_back(path.substr(0, b));
    path = b == std::string_view::npos ? std::string_view() : path.substr(b + 1);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view p = pieces[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    bool last = true;
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      if (!pieces[j].empty() && pieces[j] != ".") last = false;
    }
    std::string n;
    if (!normalize_component(p, allow_wildcards && last, n)) return fail(kPathNotFound);
    parts.push_back(std::move(n));
  }
  // The directory that holds the last component must be one DOS can keep.
  std::size_t directory_chars = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    directory_chars += parts[i].size() + (i > 0 ? 1 : 0);
  if (directory_chars > kMaxDirectoryChars) return fail(kPathNotFound);
  out.drive = drive;
  out.parts = std::move(parts);
  if (format_path(out).size() > 127) return fail(kPathNotFound);
  return true;
}

std::string format_path(const DosPath& path) {
  std::string r;
  r += static_cast<char>('A' + path.drive);
  r += ":\\";
  r += join_parts(path.parts);
  return r;
}

void clear_listing_cache() {
  clear_name_cache();
  clear_image_mounts();
}

// The real path of a drive's root is worked out once and kept while the root
// still names the same directory (its device and inode, followed from the
// mapped path and from the kept real path alike): two stats instead of a
// readlink walk over every component on each call.
std::string drive_root_real(int drive, const struct stat* root_stat) {
  std::string root = drive_root(drive);
  if (root.empty()) return {};
  struct KeptRoot {
    std::string root;
    std::string real;
  };
  static KeptRoot kept[kDriveCount];
  KeptRoot& k = kept[drive];
  struct stat now {};
  if (root_stat) {
    now = *root_stat;
  } else if (::stat(root.c_str(), &now) != 0) {
    return {};
  }
  if (k.root == root && k.real == root) return k.real;  // no link on the way: the same stat
  if (k.root == root && !k.real.empty()) {
    struct stat then {};
    if (::stat(k.real.c_str(), &then) == 0 && then.st_dev == now.st_dev &&
        then.st_ino == now.st_ino)
      return k.real;
  }
  k.root = root;
  k.real = real_path(root);
  return k.real;
}

bool ensure_ready(int drive, bool writing, struct stat* root_stat) {
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  while (true) {
    sync_disk_state();
    const std::string root = drive_root(drive);
    struct stat st {};
    if (!root.empty() && ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (root_stat) *root_stat = st;
      return true;  // a folder: nothing an image could refuse
    }
    if (root_stat) root_stat->st_mode = 0;
    if (!root.empty() && S_ISREG(st.st_mode)) {
      int refusal = image_refusal(drive, writing);
      if (refusal == kOk) return true;
      if (!critical_retry(drive, critical_code_of(refusal), writing)) return fail(refusal);
      continue;
    }
    if (!critical_retry(drive, kCriticalNotReady, writing)) return fail(kDriveNotReady);
  }
}

namespace {

// What `path` is for DOS: one lstat, and for a symbolic link where it leads.
// False when it is absent or hidden from DOS (a link out of the drive or one
// that leads nowhere); `st` then describes the entry the link leads to.
bool visible_entry(const std::string& path, const std::string& root, struct stat& st, bool& link) {
  link = false;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  link = true;
  const std::string real = real_path(path);
  return within(real, root) && ::stat(real.c_str(), &st) == 0;
}

// The host path of the entry listed as `dos_name` in `dir`.
bool find_entry(const std::string& dir, const std::string& root, const std::string& dos_name,
                std::string& out, struct stat& st, bool& link) {
  std::string host_name;
  if (!lookup_name(dir, root, dos_name, host_name)) return false;
  std::string path = dir == "/" ? "/" + host_name : dir + "/" + host_name;
  if (!visible_entry(path, root, st, link)) return false;
  out = std::move(path);
  return true;
}

}  // namespace

bool resolve(std::string_view path, bool writing, Resolved& out) {
  out = Resolved{};
  if (!parse_path(path, false, out.dos)) return false;
  struct stat root_stat {};
  if (!ensure_ready(out.dos.drive, writing, &root_stat)) return false;
  if (!S_ISDIR(root_stat.st_mode)) {
    int image_error = kOk;
    if (auto image = drive_image(out.dos.drive, image_error))
      return resolve_in_image(std::move(image), out);
  }
  std::string root =
      drive_root_real(out.dos.drive, S_ISDIR(root_stat.st_mode) ? &root_stat : nullptr);
  if (root.empty()) return fail(kDriveNotReady);
  std::string cur = root;
  const auto& parts = out.dos.parts;
  if (parts.empty()) {
    out.parent_host = root;
    out.host = root;
    out.exists = true;
    out.is_dir = true;
    return true;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string next;
    struct stat st {};
    bool link = false;
    if (!find_entry(cur, root, parts[i], next, st, link) || !S_ISDIR(st.st_mode))
      return fail(kPathNotFound);
    cur = std::move(next);
  }
  out.parent_host = cur;
  out.name = parts.back();
  std::string h;
  struct stat st {};
  bool link = false;
  if (find_entry(cur, root, out.name, h, st, link)) {
    out.host = std::move(h);
    out.exists = true;
    out.is_dir = S_ISDIR(st.st_mode);
    out.is_link = link;
  }
  return true;
}

bool readable_directory(const Resolved& dir) {
  return dir.image || ::access(dir.host.c_str(), R_OK | X_OK) == 0;
}

}  // namespace detail

using detail::fail;
using detail::state;

std::string dos_name_of(std::string_view host_name) {
  return names::dos_name_of(host_name);
}

bool configure_drives(std::string_view map) {
  settings::DriveMap parsed;
  std::string reason;
  if (!settings::parse_drive_map(map, parsed, reason)) return fail(kInvalidDrive);
  return configure_drives(parsed);
}

bool configure_drives(const settings::DriveMap& map) {
  detail::Drive drives[kDriveCount];
  bool any = false;
  for (int i = 0; i < kDriveCount; ++i) {
    if (map[i].empty()) continue;
    detail::Drive& d = drives[i];
    bool has_empty = false;
    for (const std::string& p : map[i]) {
      has_empty = has_empty || p.empty();
      d.elements.push_back(p.empty() ? std::string() : detail::absolute_host(p));
    }
    const bool changer = map[i].size() > 1;
    if (!changer && has_empty) return fail(kInvalidDrive);
    d.implicit_empty = changer && !has_empty;
    d.mapped = true;
    any = true;
  }
  if (!any) return fail(kInvalidDrive);
  detail::State& s = state();
  s.current = -1;
  for (int i = 0; i < kDriveCount; ++i) {
    s.drives[i] = std::move(drives[i]);
    if (s.drives[i].mapped && s.current < 0) s.current = i;
  }
  if (detail::any_changer()) {
    if (!s.state_file.empty() && !s.own_state_file) {
      detail::sync_disk_state();
    } else {
      detail::write_disk_state();
    }
  }
  return true;
}

std::string drive_map_text() {
  std::string r;
  for (int i = 0; i < kDriveCount; ++i) {
    const detail::Drive& d = state().drives[i];
    if (!d.mapped) continue;
    if (!r.empty()) r += ';';
    r += static_cast<char>('A' + i);
    r += '=';
    for (std::size_t k = 0; k < d.elements.size(); ++k) {
      if (k) r += '|';
      r += d.elements[k];
    }
    if (d.elements.size() == 1 && d.changer() && !d.elements[0].empty()) r += '|';
  }
  return r;
}

bool drive_valid(int drive) {
  return drive >= 0 && drive < kDriveCount && state().drives[drive].mapped;
}

std::string drive_root(int drive) {
  if (!drive_valid(drive)) return {};
  const detail::Drive& d = state().drives[drive];
  if (d.position < 0 || d.position >= static_cast<int>(d.elements.size())) return {};
  return d.elements[static_cast<std::size_t>(d.position)];
}

bool drive_ready(int drive) {
  detail::sync_disk_state();
  std::string root = drive_root(drive);
  if (root.empty()) return false;
  struct stat st {};
  return ::stat(root.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

int current_drive() {
  return state().current;
}

bool set_current_drive(int drive) {
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  state().current = drive;
  return true;
}

bool current_directory(int drive, std::string& out) {
  drive = detail::drive_or_current(drive);
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  out = state().drives[drive].cwd;
  return true;
}

bool change_directory(std::string_view path) {
  detail::Resolved r;
  if (!detail::resolve(path, false, r)) {
    if (last_error() == kFileNotFound) set_last_error(kPathNotFound);
    return false;
  }
  if (!r.exists || !r.is_dir) return fail(kPathNotFound);
  std::string dir = detail::join_parts(r.dos.parts);
  if (dir.size() > kMaxDirectoryChars || !detail::readable_directory(r)) return fail(kPathNotFound);
  state().drives[r.dos.drive].cwd = std::move(dir);
  return true;
}

bool make_directory(std::string_view path) {
  detail::Resolved r;
  if (detail::names_device(path)) return fail(kAccessDenied);
  if (!detail::resolve(path, true, r)) return false;
  if (r.name.empty() || r.exists) return fail(kAccessDenied);
  if (detail::join_parts(r.dos.parts).size() > kMaxDirectoryChars) return fail(kPathNotFound);
  const std::string h = r.parent_host + "/" + r.name;
  if (!detail::with_retries(r.dos.drive, true, [&] { return ::mkdir(h.c_str(), 0777) == 0; })) {
    const int err = errno;
    return fail(
        detail::dos_error_after_retries(err, true, err == ENOENT ? kPathNotFound : kAccessDenied));
  }
  detail::note_directory_change(r.parent_host, {}, r.name);
  return true;
}

bool remove_directory(std::string_view path) {
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists || !r.is_dir) return fail(kPathNotFound);
  if (r.name.empty()) return fail(kAccessDenied);
  if (detail::join_parts(r.dos.parts) == state().drives[r.dos.drive].cwd)
    return fail(kRemoveCurrentDirectory);
  if (!detail::with_retries(r.dos.drive, true, [&] { return ::rmdir(r.host.c_str()) == 0; })) {
    const int err = errno;
    return fail(
        detail::dos_error_after_retries(err, true, err == ENOTDIR ? kPathNotFound : kAccessDenied));
  }
  detail::note_directory_change(r.parent_host, detail::host_base_name(r.host), {});
  return true;
}

bool full_path(std::string_view path, std::string& out) {
  detail::DosPath p;
  if (!detail::parse_path(path, true, p)) return false;
  out = detail::format_path(p);
  return true;
}

bool host_path(std::string_view dos_path, std::string& out) {
  detail::Resolved r;
  if (!detail::resolve(dos_path, false, r)) return false;
  if (!r.exists) return fail(kFileNotFound);
  if (r.image) return fail(kAccessDenied);  // inside a disk image: no host file
  out = r.host;
  return true;
}

std::optional<std::string> dos_path_of_host(std::string_view host_path_in) {
  std::string abs = detail::absolute_host(host_path_in);
  std::string real = detail::real_path(abs);
  std::string tail_name;
  if (real.empty()) {
    std::size_t slash = abs.rfind('/');
    std::string parent = slash == 0 ? std::string("/") : abs.substr(0, slash);
    tail_name = abs.substr(slash + 1);
    real = detail::real_path(parent);
    if (real.empty() || tail_name.empty()) return std::nullopt;
  }
  int best = -1;
  std::string best_root;
  for (int i = 0; i < kDriveCount; ++i) {
    int image_error = kOk;
    if (!drive_ready(i) || detail::drive_image(i, image_error) || image_error != kOk) continue;
    std::string root = detail::drive_root_real(i);
    if (detail::within(real, root) && root.size() > best_root.size()) {
      best = i;
      best_root = root;
    }
  }
  if (best < 0) return std::nullopt;
  std::string rel = real.size() > best_root.size()
                        ? real.substr(best_root.size() + (best_root == "/" ? 0 : 1))
                        : "";
  std::vector<std::string> comps;
  while (!rel.empty()) {
    std::size_t b = rel.find('/');
    comps.push_back(rel.substr(0, b));
    rel = b == std::string::npos ? std::string() : rel.substr(b + 1);
  }
  if (!tail_name.empty()) comps.push_back(tail_name);
  std::string cur = best_root;
  std::vector<std::string> dos_parts;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    std::string found;
    detail::Listing listing = detail::list_directory(cur, best_root);
    for (const auto& e : *listing) {
      if (e.host_name == comps[i]) {
        found = e.dos_name;
        break;
      }
    }
    if (found.empty()) {
      if (i + 1 != comps.size()) return std::nullopt;
      found = dos_name_of(comps[i]);
      if (found.empty()) return std::nullopt;
    }
    dos_parts.push_back(found);
    cur = cur == "/" ? "/" + comps[i] : cur + "/" + comps[i];
  }
  detail::DosPath p;
  p.drive = best;
  p.parts = dos_parts;
  std::string r = detail::format_path(p);
  if (r.size() > 127) return std::nullopt;
  return r;
}

namespace {

constexpr unsigned long long kBytesPerSector = 512;
constexpr unsigned long long kMaxSectorsPerCluster = 64;
constexpr unsigned long long kMaxClusters = 65535;

// Sectors per cluster for a drive of `total` bytes: the smallest power of two
// that counts it in 65,535 clusters, at most 64 (32 KiB clusters).
unsigned long long sectors_per_cluster_for(unsigned long long total) {
  unsigned long long spc = 1;
  while (spc < kMaxSectorsPerCluster && total / (spc * kBytesPerSector) > kMaxClusters) spc *= 2;
  return spc;
}

}  // namespace

bool disk_free(int drive, DiskFree& out) {
  drive = detail::drive_or_current(drive);
  if (!detail::ensure_ready(drive, false)) return false;
  int image_error = kOk;
  if (auto image = detail::drive_image(drive, image_error))
    return detail::image_disk_free(*image, out);
  struct statvfs vfs {};
  std::string root = drive_root(drive);
  if (::statvfs(root.c_str(), &vfs) != 0) return fail(kDriveNotReady);
  unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * unit;
  unsigned long long avail = std::min(static_cast<unsigned long long>(vfs.f_bavail) * unit, total);
  unsigned long long spc = sectors_per_cluster_for(total);
  if (long long simulated = state().simulated_free[drive]; simulated >= 0) {
    avail = static_cast<unsigned long long>(simulated);
    spc = sectors_per_cluster_for(avail);
    total = std::max(total, avail);
  }
  unsigned long long cluster = spc * kBytesPerSector;
  out.sectors_per_cluster = static_cast<std::uint16_t>(spc);
  out.bytes_per_sector = static_cast<std::uint16_t>(kBytesPerSector);
  out.total_clusters = static_cast<std::uint16_t>(std::min(total / cluster, kMaxClusters));
  out.available_clusters = static_cast<std::uint16_t>(std::min(avail / cluster, kMaxClusters));
  return true;
}

void set_simulated_free(int drive, long long bytes) {
  if (drive < 0 || drive >= kDriveCount) return;
  state().simulated_free[drive] = bytes < 0 ? -1 : bytes;
}

bool configure_simulated_free(std::string_view setting) {
  std::array<long long, kDriveCount> parsed;
  std::string reason;
  if (!settings::parse_free_space(setting, parsed, reason)) return false;
  for (int d = 0; d < kDriveCount; ++d) state().simulated_free[d] = parsed[d];
  return true;
}

bool insert_next_disk(int drive) {
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  detail::sync_disk_state();
  detail::Drive& d = state().drives[drive];
  d.position = (d.position + 1) % d.positions();
  detail::write_disk_state();
  return true;
}

bool set_disk_position(int drive, int position) {
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  detail::Drive& d = state().drives[drive];
  if (position < 0 || position >= d.positions()) return fail(kInvalidFunction);
  d.position = position;
  detail::write_disk_state();
  return true;
}

int disk_position(int drive) {
  if (!drive_valid(drive)) return -1;
  detail::sync_disk_state();
  return state().drives[drive].position;
}

int disk_positions(int drive) {
  if (!drive_valid(drive)) return 0;
  return state().drives[drive].positions();
}

int first_changer_drive() {
  for (int i = 0; i < kDriveCount; ++i) {
    if (state().drives[i].mapped && state().drives[i].changer()) return i;
  }
  return -1;
}

void set_dos_path(std::string_view path) {
  state().dos_path = std::string(path);
  state().dos_path_set = true;
}

std::string dos_path() {
  if (state().dos_path_set) return state().dos_path;
  std::string r;
  const char* p = std::getenv("PATH");
  std::string_view v = p ? p : "";
  while (!v.empty()) {
    std::size_t c = v.find(':');
    std::string_view entry = v.substr(0, c);
    v = c == std::string_view::npos ? std::string_view() : v.substr(c + 1);
    if (entry.empty()) continue;
    if (auto d = dos_path_of_host(entry)) {
      if (!r.empty()) r += ';';
      r += *d;
    }
  }
  return r;
}

}  // namespace host::dos
