// libFuzzer target: DOS paths as programs hand them to the host layer, and
// the command interpreter's parsing of command lines. Each line of the input
// is one call: a first character picks the service, the rest is its
// argument (any other line goes to the command interpreter whole).
//
// The sandbox holds drive C: and, beside it, a sentinel folder that a path
// may try to reach (by "..", by symbolic links in the drive that lead to it).
// After every input the sentinel and the sandbox root must be exactly as
// before, and every host path the layer gives out must lie in the drive.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "tests/host/headless_machine.h"

namespace fs = std::filesystem;

namespace {

using fuzz::check;

fs::path sandbox;
fs::path drive;
fs::path sentinel;

struct Stamp {
  std::uintmax_t size;
  fs::file_time_type mtime;
  fs::perms perms;
  bool operator==(const Stamp&) const = default;
};
using Listing = std::map<std::string, Stamp>;

Listing listing(const fs::path& dir, bool recursive) {
  Listing out;
  auto add = [&out, &dir](const fs::directory_entry& e) {
    const fs::file_status st = e.symlink_status();
    out[fs::relative(e.path(), dir).string()] =
        Stamp{st.type() == fs::file_type::regular ? e.file_size() : 0,
              fs::last_write_time(e.path()), st.permissions()};
  };
  if (recursive) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) add(e);
  } else {
    for (const auto& e : fs::directory_iterator(dir)) add(e);
  }
  out["."] = Stamp{0, fs::last_write_time(dir), fs::status(dir).permissions()};
  return out;
}

Listing g_sentinel;
Listing g_root;

void write_file(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The drive's starting contents: a file, a folder with a file, and links
// that lead out of the drive to the sentinel.
void fill_drive() {
  fs::remove_all(drive);
  fs::create_directories(drive / "SUB" / "DEEP");
  write_file(drive / "FILE.TXT", "file\r\n");
  write_file(drive / "SUB" / "INNER.TXT", "inner\r\n");
  write_file(drive / "long file name.text", "long\r\n");
  fs::create_directory_symlink("../sentinel", drive / "OUT");
  fs::create_symlink("../sentinel/KEEP.TXT", drive / "LINK.TXT");
  fs::create_directory_symlink("../../sentinel", drive / "SUB" / "UP");
  fs::create_directory_symlink("SUB", drive / "INSIDE");
}

host::dos::CriticalAnswer fail_hook(const host::dos::CriticalError&) {
  return host::dos::CriticalAnswer::kFail;
}

void discard(std::uint8_t) {}

bool power_on() {
  // A command that waits for the keyboard (DEL *.* asking, COPY CON) gets
  // in turn Y, Enter, Ctrl-Z and Esc.
  host::HeadlessFrontEnd* fe = host_test::power_on_headless();
  fe->set_idle_timeout(1000);
  fe->set_idle_handler([] {
    static const std::uint16_t kKeys[] = {0x1559, 0x1C0D, 0x2C1A, 0x011B};
    static unsigned next = 0;
    host::keyboard::push_key(kKeys[next++ % 4]);
  });
  sandbox = fs::temp_directory_path() / ("fuzz_dos_paths_" + std::to_string(::getpid()));
  fs::remove_all(sandbox);
  drive = sandbox / "drive";
  sentinel = sandbox / "sentinel";
  fs::create_directories(sentinel / "DIR");
  write_file(sentinel / "KEEP.TXT", "keep\r\n");
  write_file(sentinel / "DIR" / "KEEP2.TXT", "keep\r\n");
  fill_drive();
  g_sentinel = listing(sentinel, true);
  host::dos::set_critical_error_hook(fail_hook);
  host::dos::set_console_output_hook(discard);
  return true;
}

bool inside_drive(const std::string& host) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return false;
  const std::string root = fs::canonical(drive).string() + "/";
  const std::string r = real.string();
  return r + "/" == root || r.compare(0, root.size(), root) == 0;
}

// "A|B": the two names of a rename or copy.
std::pair<std::string, std::string> two(std::string_view arg) {
  const std::size_t bar = arg.find('|');
  if (bar == std::string_view::npos) return {std::string(arg), std::string()};
  return {std::string(arg.substr(0, bar)), std::string(arg.substr(bar + 1))};
}

void one_call(char op, std::string_view arg) {
  namespace dos = host::dos;
  switch (op) {
    case 'f': {
      std::string out;
      if (dos::full_path(arg, out)) {
        check(out.size() >= 3 && out.size() <= 127 && out[1] == ':' && out[2] == '\\');
      }
      break;
    }
    case 'h': {
      std::string out;
      if (dos::host_path(arg, out)) check(inside_drive(out));
      break;
    }
    case 'o': {
      dos::Handle h = -1;
      if (dos::open(arg, dos::Access::kRead, h)) {
        char buffer[64];
        std::size_t done = 0;
        dos::read(h, buffer, sizeof buffer, done);
        check(done <= sizeof buffer);
        dos::close(h);
      }
      break;
    }
    case 'w': {
      dos::Handle h = -1;
      if (dos::create(arg, 0, h)) {
        std::size_t done = 0;
        dos::write(h, "x", 1, done);
        dos::close(h);
      }
      break;
    }
    case 'd':
      dos::delete_file(arg);
      break;
    case 'r': {
      const auto [from, to] = two(arg);
      dos::rename(from, to);
      break;
    }
    case 'm':
      dos::make_directory(arg);
      break;
    case 'x':
      dos::remove_directory(arg);
      break;
    case 'k':
      dos::change_directory(arg);
      break;
    case 'a':
      if (!arg.empty()) dos::set_attributes(arg.substr(1), static_cast<std::uint8_t>(arg[0]));
      break;
    case 'l': {
      dos::FindRecord record{};
      int found = 0;
      for (bool more = dos::find_first(arg, 0x37, record); more && found < 1000;
           more = dos::find_next(record)) {
        ++found;
      }
      break;
    }
    default:
      dos::run_command(std::string(1, op) + std::string(arg));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  fill_drive();
  host::dos::reset();
  host::dos::set_critical_error_hook(fail_hook);
  host::dos::set_console_output_hook(discard);
  host::dos::set_dos_path("");
  check(host::dos::configure_drives("C=" + drive.string()));
  g_root = listing(sandbox, false);

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty()) one_call(line[0], line.substr(1));
  }
  host::dos::reset();

  check(listing(sentinel, true) == g_sentinel);
  Listing root = listing(sandbox, false);
  // The drive folder itself changes; nothing else in the sandbox may.
  root.erase("drive");
  g_root.erase("drive");
  check(root == g_root);
  return 0;
}
