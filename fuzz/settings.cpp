// libFuzzer target: the settings a program reads at start. The input is cut
// at line breaks into the values of HOSTDOS_FREE, HOSTDOS_MEMORY, HOSTDOS_UMB,
// HOSTDOS_DRIVES and the rest of the settings table (HOSTDOS_VIDEO, _KEYS,
// _IDLE, _ESCDELAY, _ASCII, _MOUSE, _CPU, _TERM_HOLD_MS, _CRITICAL_FD, _CWD,
// _SNAPSHOT, _DISKSTATE),
// read as one environment and each handed to the machine as it takes it.
// A value taken must leave the machine in a state it can have: free space
// in the cluster form that fits DOS's figures, memory within the arena, a
// drive map that reads back as itself, numbers within their ranges. A value
// not taken gives exactly one warning line, of printable text, that names it.
#include "host/settings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/dos.h"
#include "host/text_machine.h"

namespace {

using fuzz::check;

constexpr std::uint32_t kMostConventional = 618464;

std::string scratch_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp ? tmp : "/tmp");
}

void free_space(const std::array<long long, host::settings::kDrives>& free) {
  host::dos::reset();
  const std::string dir = scratch_dir();
  check(host::dos::configure_drives("C=" + dir + ";D=" + dir + ";Z=" + dir));
  for (int d = 0; d < host::settings::kDrives; ++d) host::dos::set_simulated_free(d, free[d]);
  for (int drive : {2, 3, 25}) {
    host::dos::DiskFree f{};
    if (!host::dos::disk_free(drive, f)) continue;
    check(f.bytes_per_sector > 0 && f.sectors_per_cluster > 0);
    check(f.available_clusters <= f.total_clusters);
    const std::uint64_t bytes =
        std::uint64_t{f.available_clusters} * f.sectors_per_cluster * f.bytes_per_sector;
    check(bytes <= 0x7FFFFFFFu);
  }
}

void memory(std::uint32_t mem, std::uint32_t umb) {
  check(mem >= host::settings::kLeastConventionalMemory && mem <= kMostConventional);
  host::dos::configure_memory(mem, umb);
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
  check(!host::dos::allocate(0xFFFF, segment, largest));
  check(std::uint32_t{largest} * 16 <= mem);
  if (largest > 0) {
    check(host::dos::allocate(largest, segment, largest));
    check(host::dos::free_block(segment));
  }
  if (host::dos::xms_present()) {
    std::uint16_t umb_largest = 0;
    host::dos::umb_allocate(0xFFFF, segment, umb_largest);
    if (umb_largest > 0) {
      check(host::dos::umb_allocate(umb_largest, segment, umb_largest));
      check(host::dos::umb_free(segment));
    }
  }
}

void drive_map(const std::optional<host::settings::DriveMap>& map) {
  host::dos::reset();
  if (!map) return;
  check(host::dos::configure_drives(*map));
  const std::string text = host::dos::drive_map_text();
  host::dos::reset();
  check(host::dos::configure_drives(text));
  check(host::dos::drive_map_text() == text);
  host::dos::reset();
}

void warnings(const host::settings::Settings& s, const host::settings::Environment& env) {
  // One line per value not taken (the missing-folder line aside), each naming a
  // setting that was given, with nothing in it that could drive a terminal.
  std::set<std::string> named;
  for (const std::string& line : s.warnings) {
    const std::string name = line.substr(0, line.find('='));
    check(env.count(name) == 1);
    check(named.insert(name).second);
    for (char c : line) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  check(s.rejected == (named.size() > named.count("HOSTDOS_DRIVES")));
}

void text_machine(const host::settings::Settings& s) {
  std::string warning;
  const host::TextMachineSettings t = host::text_machine_settings(s, false, warning);
  check(t.idle_seconds >= 1 && t.idle_seconds <= 1000000);
  check(t.escape_delay_ms >= 0 && t.escape_delay_ms <= 10000);
  for (char c : warning) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  check(s.term_hold_ms >= 1 && s.term_hold_ms <= 9999);
  check(s.critical_fd >= -1 && s.critical_fd <= 1023);
  check(s.cpu == 86 || s.cpu == 286 || s.cpu == 386 || s.cpu == 486);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> values;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (true) {
    const std::size_t nl = rest.find('\n');
    const std::string_view value = rest.substr(0, nl);
    // An environment value ends at its first zero byte.
    values.emplace_back(value.substr(0, value.find('\0')));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  static const char* const kNames[] = {
      "HOSTDOS_FREE",        "HOSTDOS_MEMORY", "HOSTDOS_UMB",      "HOSTDOS_DRIVES",
      "HOSTDOS_VIDEO",       "HOSTDOS_KEYS",   "HOSTDOS_IDLE",     "HOSTDOS_ESCDELAY",
      "HOSTDOS_ASCII",       "HOSTDOS_MOUSE",  "HOSTDOS_CPU",      "HOSTDOS_TERM_HOLD_MS",
      "HOSTDOS_CRITICAL_FD", "HOSTDOS_CWD",    "HOSTDOS_SNAPSHOT", "HOSTDOS_DISKSTATE"};
  host::settings::Environment env;
  for (std::size_t i = 0; i < values.size() && i < std::size(kNames); ++i) {
    env.emplace(kNames[i], values[i]);
  }
  const host::settings::Settings s = host::settings::read(env);
  if (!s.fatal.empty()) {
    // A malformed drive map, or a path that is no file or folder as its
    // setting needs: one printable line each, naming a setting given.
    std::string_view lines = s.fatal;
    while (!lines.empty()) {
      const std::string_view line = lines.substr(0, lines.find('\n'));
      check(env.count(std::string(line.substr(0, line.find('=')))) == 1);
      for (char c : line) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      lines.remove_prefix(std::min(lines.size(), line.size() + 1));
    }
    if (s.fatal.rfind("HOSTDOS_DRIVES=", 0) == 0) check(!s.drives.has_value());
    return 0;
  }
  warnings(s, env);
  free_space(s.free_space);
  memory(s.memory, s.upper_memory);
  drive_map(s.drives);
  text_machine(s);
  host::dos::reset();
  return 0;
}
