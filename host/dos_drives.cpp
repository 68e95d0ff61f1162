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
#include "host/dos_disk.h"
#include "host/dos_internal.h"
#include "host/dos_name_cache.h"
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
  forget_disks();
}

bool ensure_ready(int drive, bool writing, std::shared_ptr<Disk>* disk) {
  if (!drive_valid(drive)) return fail(kInvalidDrive);
  int refusal = kOk;
  std::shared_ptr<Disk> found;
  const bool ready = with_critical_retries(drive, writing, [&](int& code) {
    sync_disk_state();
    found = current_disk(drive);
    refusal = found ? found->refusal(writing) : kDriveNotReady;
    if (refusal == kOk) return true;
    code = critical_code_of(refusal);
    return false;
  });
  if (!ready) return fail(refusal);
  if (disk) *disk = std::move(found);
  return true;
}

bool resolve_path(const DosPath& path, bool writing, Resolved& out) {
  out = Resolved{};
  out.dos = path;
  return ensure_ready(path.drive, writing, &out.disk) && out.disk->resolve(out);
}

bool resolve(std::string_view path, bool writing, Resolved& out) {
  DosPath parsed;
  if (!parse_path(path, false, parsed)) return false;
  return resolve_path(parsed, writing, out);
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
  if (dir.size() > kMaxDirectoryChars || !r.disk->enterable(r)) return fail(kPathNotFound);
  state().drives[r.dos.drive].cwd = std::move(dir);
  return true;
}

bool make_directory(std::string_view path) {
  detail::Resolved r;
  if (detail::names_device(path)) return fail(kAccessDenied);
  if (!detail::resolve(path, true, r)) return false;
  if (r.name.empty() || r.exists) return fail(kAccessDenied);
  if (detail::join_parts(r.dos.parts).size() > kMaxDirectoryChars) return fail(kPathNotFound);
  return r.disk->make_directory(r);
}

bool remove_directory(std::string_view path) {
  detail::Resolved r;
  if (!detail::resolve(path, true, r)) return false;
  if (!r.exists || !r.is_dir) return fail(kPathNotFound);
  if (r.name.empty()) return fail(kAccessDenied);
  if (detail::join_parts(r.dos.parts) == state().drives[r.dos.drive].cwd)
    return fail(kRemoveCurrentDirectory);
  return r.disk->remove_directory(r);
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
  // Inside a disk image there is no host file.
  return r.disk->host_path(r, out) || fail(kAccessDenied);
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
  std::shared_ptr<detail::Disk> best_disk;
  for (int i = 0; i < kDriveCount; ++i) {
    if (!drive_ready(i)) continue;
    std::shared_ptr<detail::Disk> disk = detail::current_disk(i);
    if (!disk || disk->refusal(false) != kOk) continue;
    std::string root = disk->host_root();
    if (detail::within_root(real, root) && root.size() > best_root.size()) {
      best = i;
      best_root = std::move(root);
      best_disk = std::move(disk);
    }
  }
  if (best < 0) return std::nullopt;
  std::string rel = real.size() > best_root.size()
                        ? real.substr(best_root.size() + (best_root == "/" ? 0 : 1))
                        : "";
  if (!tail_name.empty()) rel += (rel.empty() ? "" : "/") + tail_name;
  detail::DosPath p;
  p.drive = best;
  if (!best_disk->dos_names_of(rel, p.parts)) return std::nullopt;
  std::string r = detail::format_path(p);
  if (r.size() > 127) return std::nullopt;
  return r;
}

bool disk_free(int drive, DiskFree& out) {
  drive = detail::drive_or_current(drive);
  std::shared_ptr<detail::Disk> disk;
  return detail::ensure_ready(drive, false, &disk) && disk->free_space(drive, out);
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
