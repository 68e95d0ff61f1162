// libFuzzer target: the settings a program reads at start. The input is cut
// at line breaks into the values of HOSTDOS_FREE, HOSTDOS_MEMORY, HOSTDOS_UMB,
// HOSTDOS_DRIVES and the text machine's settings (HOSTDOS_VIDEO, _KEYS, _IDLE,
// _ESCDELAY, _ASCII, _MOUSE), each handed to the function that parses it.
// A value taken must leave the machine in a state it can have: free space
// in the cluster form that fits DOS's figures, memory within the arena, a
// drive map that reads back as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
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

void free_space(std::string_view value) {
  host::dos::reset();
  const std::string dir = scratch_dir();
  check(host::dos::configure_drives("C=" + dir + ";D=" + dir + ";Z=" + dir));
  if (!host::dos::configure_simulated_free(value)) return;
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

void memory(std::string_view mem_text, std::string_view umb_text) {
  const auto mem = host::dos::parse_memory_size(mem_text);
  const auto umb = host::dos::parse_memory_size(umb_text);
  host::dos::configure_memory(mem.value_or(614400), umb.value_or(0));
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
  check(!host::dos::allocate(0xFFFF, segment, largest));
  check(std::uint32_t{largest} * 16 <= kMostConventional);
  if (mem) check(std::uint32_t{largest} * 16 <= *mem);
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

void drive_map(std::string_view value) {
  host::dos::reset();
  if (!host::dos::configure_drives(value)) return;
  const std::string text = host::dos::drive_map_text();
  host::dos::reset();
  check(host::dos::configure_drives(text));
  check(host::dos::drive_map_text() == text);
  host::dos::reset();
}

void text_machine(const std::vector<std::string>& values) {
  static const char* const kNames[] = {"HOSTDOS_VIDEO",    "HOSTDOS_KEYS",  "HOSTDOS_IDLE",
                                       "HOSTDOS_ESCDELAY", "HOSTDOS_ASCII", "HOSTDOS_MOUSE"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (i < values.size()) {
      ::setenv(kNames[i], values[i].c_str(), 1);
    } else {
      ::unsetenv(kNames[i]);
    }
  }
  host::TextMachineSettings settings;
  std::string error;
  if (!host::read_text_machine_settings(settings, false, error)) {
    check(!error.empty());
    return;
  }
  check(settings.idle_seconds >= 1 && settings.idle_seconds <= 1000000);
  check(settings.escape_delay_ms >= 0 && settings.escape_delay_ms <= 10000);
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
  values.resize(std::max<std::size_t>(values.size(), 4));
  free_space(values[0]);
  memory(values[1], values[2]);
  drive_map(values[3]);
  text_machine(std::vector<std::string>(values.begin() + 4, values.end()));
  host::dos::reset();
  return 0;
}
