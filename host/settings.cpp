#include "host/settings.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "host/disk_state.h"
#include "host/frontend/key_script.h"
#include "host/printable.h"

extern char** environ;

namespace host::settings {
namespace {

constexpr std::string_view kPrefix = "HOSTDOS_";
constexpr std::size_t kMostShown = 200;  // bytes of a value shown in a warning

constexpr std::string_view kDriveMapForm =
    "LETTER=DIRECTORY entries separated by ';', a disk changer's disks separated by '|', "
    "each letter once (A=/set/disk1|/set/disk2;C=/home/me/c)";

struct Unit {
  std::string_view one;   // after the number 1
  std::string_view many;  // after any other
};
constexpr Unit kNoUnit{"", ""};
constexpr Unit kSeconds{" second", " seconds"};
constexpr Unit kMilliseconds{" ms", " ms"};

std::string amount(long n, Unit unit) {
  return std::to_string(n) + std::string(n == 1 ? unit.one : unit.many);
}

// A whole decimal number from `low` to `high`. Out of range: `reason` says how.
bool parse_number(std::string_view text, long low, long high, Unit unit, long& value,
                  std::string& reason) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ptr != end || text.empty()) return false;
  const bool negative = text[0] == '-';
  if ((ec == std::errc::result_out_of_range && !negative) || (ec == std::errc{} && value > high)) {
    reason = "more than " + amount(high, unit);
    return false;
  }
  if (ec != std::errc{} && ec != std::errc::result_out_of_range) return false;
  if (ec == std::errc::result_out_of_range || value < low) {
    reason = "less than " + amount(low, unit);
    return false;
  }
  return true;
}

bool parse_flag(std::string_view text, bool& value) {
  for (std::string_view yes : {"1", "yes", "on", "true"}) {
    if (text == yes) {
      value = true;
      return true;
    }
  }
  for (std::string_view no : {"0", "no", "off", "false"}) {
    if (text == no) {
      value = false;
      return true;
    }
  }
  return false;
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int letter_index(char c) {
  return (c >= 'a' ? c - 'a' : c - 'A');
}
std::string drive_name(int drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

// Text from outside as a warning shows it: control characters as \xNN (a
// value must not drive the terminal), at most kMostShown bytes.
std::string shown(std::string_view text) {
  return printable(text, kMostShown);
}

// ---- One function per setting: false (with a reason for a value out of
// range; none for one that does not have the accepted form) leaves the
// default in place.

bool drives(std::string_view v, Settings& s, std::string& reason) {
  DriveMap map;
  if (!parse_drive_map(v, map, reason)) return false;
  s.drives = std::move(map);
  return true;
}

bool cwd(std::string_view v, Settings& s, std::string& reason) {
  if (v.size() < 2 || !is_letter(v[0]) || v[1] != ':') return false;
  const int drive = letter_index(v[0]);
  const bool mapped = s.drives ? !(*s.drives)[drive].empty() : drive == 2;
  if (!mapped) {
    reason = "drive " + drive_name(drive) + " is not mapped";
    return false;
  }
  s.cwd = std::string(v);
  return true;
}

bool free_space(std::string_view v, Settings& s, std::string& reason) {
  return parse_free_space(v, s.free_space, reason);
}

bool memory_size(std::string_view v, std::uint32_t most, std::uint32_t& out, std::string& reason) {
  const std::optional<std::uint32_t> size = parse_memory_size(v);
  const std::string_view digits = v.substr(0, v.find_last_not_of("Kk") + 1);
  const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos &&
                      v.size() - digits.size() <= 1;
  if (!size && !number) return false;
  if (!size || *size > most) {
    reason = "more than " + std::to_string(most) + " bytes";
    return false;
  }
  out = *size;
  return true;
}

bool memory(std::string_view v, Settings& s, std::string& reason) {
  std::uint32_t size = 0;
  if (!memory_size(v, kMostConventionalMemory, size, reason)) return false;
  if (size < kLeastConventionalMemory) {
    reason = "less than " + std::to_string(kLeastConventionalMemory) +
             " bytes, the least the programs start in";
    return false;
  }
  s.memory = size;
  return true;
}

bool upper_memory(std::string_view v, Settings& s, std::string& reason) {
  return memory_size(v, kMostUpperMemory, s.upper_memory, reason);
}

bool dos_path(std::string_view v, Settings& s, std::string&) {
  std::string_view rest = v;
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view dir = rest.substr(0, semi);
    if (!dir.empty() && (dir.size() < 2 || !is_letter(dir[0]) || dir[1] != ':')) return false;
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  s.dos_path = std::string(v);
  return true;
}

constexpr std::string_view kDoesNotStart = "the program does not start";

// A host path a setting names that cannot be used as it says: the program
// does not start (a FIFO or a device would block it or swallow its output).
void refuse_path(Settings& s, std::string_view name, std::string_view value,
                 std::string_view reason) {
  if (!s.fatal.empty()) s.fatal += '\n';
  s.fatal += warning_line(name, value, reason, kDoesNotStart);
}

bool disk_state(std::string_view v, Settings& s, std::string&) {
  std::string reason;
  if (!host::disk_state::check(std::string(v), reason)) {
    refuse_path(s, "HOSTDOS_DISKSTATE", v, reason);
    return true;
  }
  s.disk_state = std::string(v);
  return true;
}

// A number from `low` to `high` into `out`.
template <typename T>
bool number(std::string_view v, long low, long high, Unit unit, T& out, std::string& reason) {
  long value = 0;
  if (!parse_number(v, low, high, unit, value, reason)) return false;
  out = static_cast<T>(value);
  return true;
}

// The critical-error channel a parent program hands its child: one end of a
// stream socket pair of this host.
bool is_channel(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t type_size = sizeof type;
  sockaddr_storage address{};
  socklen_t address_size = sizeof address;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_STREAM &&
         ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
         address.ss_family == AF_UNIX;
}

bool critical_fd(std::string_view v, Settings& s, std::string& reason) {
  int fd = -1;
  if (!number(v, 0, 1023, kNoUnit, fd, reason)) return false;
  if (!is_channel(fd)) {
    reason = "not a channel from a parent program";
    return false;
  }
  s.critical_fd = fd;
  return true;
}

bool command_tail(std::string_view v, Settings& s, std::string&) {
  s.command_tail = std::string(v);
  return true;
}

bool video(std::string_view v, Settings& s, std::string&) {
  if (!parse_video(v, s.video)) return false;
  const std::string problem = s.video.video == Video::kPng ? output_folder_problem(s.video.target)
                              : s.video.video == Video::kVideoFile
                                  ? output_file_problem(s.video.target)
                                  : std::string();
  if (!problem.empty()) {
    refuse_path(s, "HOSTDOS_VIDEO", v, problem);
    s.video = VideoSetting{};
    return true;
  }
  s.video_value = std::string(v);
  return true;
}

bool keys(std::string_view v, Settings& s, std::string& reason) {
  std::vector<ScriptStep> steps;
  if (!parse_key_script(v, steps, reason)) return false;
  s.front_end.keys = std::string(v);
  return true;
}

bool snapshot(std::string_view v, Settings& s, std::string&) {
  if (const std::string problem = output_file_problem(std::string(v)); !problem.empty()) {
    refuse_path(s, "HOSTDOS_SNAPSHOT", v, problem);
    return true;
  }
  s.front_end.snapshot = std::string(v);
  return true;
}

bool idle(std::string_view v, Settings& s, std::string& reason) {
  return number(v, 1, 1000000, kSeconds, s.front_end.idle_seconds, reason);
}

bool escape_delay(std::string_view v, Settings& s, std::string& reason) {
  return number(v, 0, 10000, kMilliseconds, s.front_end.escape_delay_ms, reason);
}

bool ascii(std::string_view v, Settings& s, std::string&) {
  return parse_flag(v, s.front_end.ascii);
}
bool mouse(std::string_view v, Settings& s, std::string&) {
  return parse_flag(v, s.front_end.mouse);
}

bool cpu(std::string_view v, Settings& s, std::string&) {
  if (v == "8086" || v == "86") {
    s.cpu = 86;
  } else if (v == "286" || v == "386" || v == "486") {
    s.cpu = (v[0] - '0') * 100 + 86;
  } else {
    return false;
  }
  return true;
}

bool aspect(std::string_view v, Settings& s, std::string&) {
  if (v != "square" && v != "4:3") return false;
  s.square_pixels = v == "square";
  return true;
}

bool mkv_codec(std::string_view v, Settings& s, std::string&) {
  if (v != "utvideo" && v != "ffv1") return false;
  s.mkv_codec = v == "ffv1" ? MkvCodec::kFfv1 : MkvCodec::kUtVideo;
  return true;
}

bool term_hold(std::string_view v, Settings& s, std::string& reason) {
  return number(v, 1, 9999, kMilliseconds, s.term_hold_ms, reason);
}

bool term_graphics(std::string_view v, Settings& s, std::string&) {
  using G = Settings::TermGraphics;
  static constexpr std::pair<std::string_view, G> kNames[] = {
      {"auto", G::kAuto},   {"cells", G::kCells}, {"symbols", G::kSymbols},
      {"sixel", G::kSixel}, {"kitty", G::kKitty}, {"iterm", G::kIterm}};
  for (const auto& [name, value] : kNames) {
    if (v == name) {
      s.term_graphics = value;
      return true;
    }
  }
  return false;
}

struct Row {
  std::string_view name;
  std::string_view form;     // the accepted form, as a warning says it
  std::string_view instead;  // what a value not taken gives way to
  bool (*parse)(std::string_view value, Settings& s, std::string& reason);
  bool empty_is_value = false;  // an empty value is a value, not "unset"
};

// HOSTDOS_DRIVES comes first: HOSTDOS_CWD is checked against the map.
constexpr Row kTable[] = {
    {"HOSTDOS_DRIVES", kDriveMapForm, "the program does not start", drives},
    {"HOSTDOS_CWD", "a drive and directory (C:\\GAME) on a mapped drive",
     "using the working directory", cwd},
    {"HOSTDOS_FREE", "LETTER=BYTES entries separated by ';' (C=5000000;D=0)",
     "using the host's free space", free_space},
    {"HOSTDOS_MEMORY", "bytes, or kilobytes with K (614400, 600K)", "using 600K", memory},
    {"HOSTDOS_UMB", "bytes, or kilobytes with K (64K)", "using none", upper_memory},
    {"HOSTDOS_PATH", "drive and directory entries separated by ';' (C:\\TOOLS;A:\\)",
     "using the host PATH's folders on mapped drives", dos_path, true},
    {"HOSTDOS_DISKSTATE", "a file", "using a state file of its own", disk_state},
    {"HOSTDOS_CRITICAL_FD", "a descriptor from 0 to 1023", "using none", critical_fd},
    {"HOSTDOS_CMDTAIL", "a command tail", "using the arguments", command_tail, true},
    {"HOSTDOS_VIDEO", "sdl, term, png:DIR, video:FILE or none", "using the default front end",
     video},
    {"HOSTDOS_MKV_CODEC", "utvideo or ffv1", "using utvideo", mkv_codec},
    {"HOSTDOS_KEYS", "a key script", "using no keys", keys},
    {"HOSTDOS_SNAPSHOT", "a file", "using none", snapshot},
    {"HOSTDOS_IDLE", "seconds from 1 to 1000000", "using 3600", idle},
    {"HOSTDOS_ESCDELAY", "milliseconds from 0 to 10000", "using 25", escape_delay},
    {"HOSTDOS_ASCII", "1 or 0 (yes/no, on/off, true/false)", "using 0", ascii},
    {"HOSTDOS_MOUSE", "1 or 0 (yes/no, on/off, true/false)", "using 1", mouse},
    {"HOSTDOS_CPU", "8086 (or 86), 286, 386 or 486", "using 486", cpu},
    {"HOSTDOS_ASPECT", "4:3 or square", "using 4:3", aspect},
    {"HOSTDOS_TERM_HOLD_MS", "milliseconds from 1 to 9999", "using 200", term_hold},
    {"HOSTDOS_TERM_GRAPHICS", "sixel, kitty, iterm, symbols, cells or auto", "using auto",
     term_graphics},
};

// The mapped folders and images that do not exist, in one line, or "".
std::string missing_disks(const DriveMap& map) {
  std::string missing;
  for (int d = 0; d < kDrives; ++d) {
    for (std::size_t k = 0; k < map[d].size(); ++k) {
      const std::string& path = map[d][k];
      struct stat st {};
      if (path.empty() || ::stat(path.c_str(), &st) == 0) continue;
      if (!missing.empty()) missing += ", ";
      missing += drive_name(d);
      if (map[d].size() > 1) missing += " disk " + std::to_string(k + 1);
      missing += " " + path;
    }
  }
  return missing;
}

std::mutex g_mutex;
Settings g_current;
bool g_loaded = false;
std::set<std::string> g_printed;

}  // namespace

Environment process_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

std::string warning_line(std::string_view name, std::string_view value, std::string_view reason,
                         std::string_view instead) {
  return std::string(name) + "=" + shown(value) + ": " + shown(reason) + "; " +
         std::string(instead);
}

Settings read(const Environment& env) {
  Settings s;
  for (const Row& row : kTable) {
    const auto it = env.find(row.name);
    if (it == env.end() || (it->second.empty() && !row.empty_is_value)) continue;
    std::string reason;
    if (row.parse(it->second, s, reason)) continue;
    // A reason may hold a piece of the value (the key script's errors do).
    if (reason.empty()) {
      reason = "expected " + std::string(row.form);
    } else if (row.parse == drives) {
      reason += "; expected " + std::string(row.form);
    }
    std::string line = warning_line(row.name, it->second, reason, row.instead);
    if (row.parse == drives) {
      s.fatal = std::move(line);
      return s;
    }
    s.warnings.push_back(std::move(line));
    s.rejected = true;
  }
  if (s.drives) {
    if (const std::string missing = missing_disks(*s.drives); !missing.empty()) {
      s.warnings.insert(
          s.warnings.begin(),
          warning_line("HOSTDOS_DRIVES", env.find("HOSTDOS_DRIVES")->second, "missing " + missing,
                       "such a drive has no disk (\"drive not ready\")"));
    }
  }
  return s;
}

const Settings& load() {
  Settings s = read(process_environment());
  std::lock_guard lock(g_mutex);
  g_current = std::move(s);
  g_loaded = true;
  // A program started by one of ours (it has the critical-error channel)
  // inherits the settings its parent has reported already, and its standard
  // error is the parent's capture of its console: it says nothing again.
  if (g_current.critical_fd >= 0) return g_current;
  for (const std::string& line : g_current.warnings) {
    if (g_printed.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
  }
  return g_current;
}

const Settings& current() {
  {
    std::lock_guard lock(g_mutex);
    if (g_loaded) return g_current;
  }
  return load();
}

void report(const std::string& line) {
  std::lock_guard lock(g_mutex);
  if (g_printed.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
}

bool parse_drive_map(std::string_view text, DriveMap& map, std::string& reason) {
  DriveMap parsed;
  bool any = false;
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view entry = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    if (entry.empty()) continue;
    if (entry.size() < 2 || entry[1] != '=' || !is_letter(entry[0])) {
      constexpr std::size_t kMostQuoted = 40;
      reason = "\"" + std::string(entry.substr(0, kMostQuoted)) +
               (entry.size() > kMostQuoted ? "...\"" : "\"") + " is not LETTER=DIRECTORY";
      return false;
    }
    const int drive = letter_index(entry[0]);
    std::vector<std::string>& disks = parsed[drive];
    if (!disks.empty()) {
      reason = "drive " + drive_name(drive) + " is given twice";
      return false;
    }
    std::string_view paths = entry.substr(2);
    while (true) {
      const std::size_t bar = paths.find('|');
      disks.emplace_back(paths.substr(0, bar));
      if (bar == std::string_view::npos) break;
      paths.remove_prefix(bar + 1);
    }
    if (disks.size() == 1 && disks[0].empty()) {
      reason = "drive " + drive_name(drive) + " has no directory";
      return false;
    }
    any = true;
  }
  if (!any) {
    reason = "no drive";
    return false;
  }
  map = std::move(parsed);
  return true;
}

bool parse_free_space(std::string_view text, std::array<long long, kDrives>& free,
                      std::string& reason) {
  std::array<long long, kDrives> parsed;
  parsed.fill(-1);
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view entry = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    if (entry.empty()) continue;
    if (entry.size() < 3 || entry[1] != '=' || !is_letter(entry[0])) return false;
    long long value = 0;
    for (char c : entry.substr(2)) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      if (value > kMostFreeSpace) {
        reason = "more than " + std::to_string(kMostFreeSpace) + " bytes";
        return false;
      }
    }
    parsed[letter_index(entry[0])] = value;
  }
  free = parsed;
  return true;
}

std::optional<std::uint32_t> parse_memory_size(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t mult = 1;
  if (text.back() == 'K' || text.back() == 'k') {
    mult = 1024;
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  v *= mult;
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

bool parse_video(std::string_view text, VideoSetting& video) {
  VideoSetting v;
  if (text == "sdl") {
    v.video = Video::kSdl;
  } else if (text == "term") {
    v.video = Video::kTerm;
  } else if (text == "none") {
    v.video = Video::kNone;
  } else if (text.substr(0, 4) == "png:" && text.size() > 4) {
    v.video = Video::kPng;
    v.target = std::string(text.substr(4));
  } else if (text.substr(0, 6) == "video:" && text.size() > 6) {
    v.video = Video::kVideoFile;
    v.target = std::string(text.substr(6));
  } else {
    return false;
  }
  video = std::move(v);
  return true;
}

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string output_file_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) ? std::string() : std::string(kind_of(st.st_mode)) + ", not a file";
  }
  if (errno != ENOENT) return "cannot be looked at";
  struct stat dir {};
  if (::stat(folder_of(path).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
    return "its folder does not exist";
  return {};
}

std::string output_folder_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? std::string()
                               : std::string(kind_of(st.st_mode)) + ", not a folder";
  }
  return errno == ENOENT ? std::string() : std::string("cannot be looked at");
}

int open_output_file(const std::string& path, std::string& reason) {
  reason = output_file_problem(path);
  if (!reason.empty()) return -1;
  // O_NONBLOCK: should a FIFO have taken the name since, the open neither
  // waits for a reader nor is the FIFO written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = errno == ENXIO ? "a FIFO, not a file"
                            : std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = std::string(kind_of(st.st_mode)) + ", not a file";
    ::close(fd);
    return -1;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    reason = std::string("cannot be written: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace host::settings
