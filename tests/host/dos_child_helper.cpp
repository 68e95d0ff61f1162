// A small child program for the DOS exec tests. It joins the DOS world its
// parent passes on and does one thing, chosen by its first argument:
//   print TEXT... CODE   writes TEXT and CR LF to the console, exits with CODE
//   where                writes the current drive and directory
//   tail                 writes the command tail exactly as received
//   key N                reads N bytes of its DOS standard input, writes them
//                        in hex
//   open PATH            opens a DOS path, writes "OK <content>" or "ERR <error>"
//   disk LETTER          writes the drive's disk position
//   env NAME...          writes NAME=value, or NAME unset, for each name
//   hold                 writes "READY" and its state file's name, then waits
//                        for a signal
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/dos.h"

int main(int argc, char** argv) {
  namespace dos = host::dos;
  dos::configure_from_environment();
  std::string action = argc > 1 ? argv[1] : "";
  if (action == "print" && argc >= 3) {
    std::string text;
    for (int i = 2; i + 1 < argc; ++i) {
      if (!text.empty()) text += ' ';
      text += argv[i];
    }
    dos::console_write(text + "\r\n");
    return std::atoi(argv[argc - 1]);
  }
  if (action == "where") {
    std::string p;
    if (!dos::full_path(".", p)) return 1;
    dos::console_write(p + "\r\n");
    return 0;
  }
  if (action == "tail") {
    const char* t = std::getenv("HOSTDOS_CMDTAIL");
    dos::console_write(std::string("[") + (t ? t : "") + "]\r\n");
    return 0;
  }
  if (action == "key" && argc >= 3) {
    int n = std::atoi(argv[2]);
    std::string out = "KEY";
    for (int i = 0; i < n; ++i) {
      unsigned char c = 0;
      std::size_t got = 0;
      if (!dos::read(dos::kStdIn, &c, 1, got) || got != 1) return 2;
      char hex[8];
      std::snprintf(hex, sizeof hex, " %02X", c);
      out += hex;
    }
    dos::console_write(out + "\r\n");
    return 0;
  }
  if (action == "open" && argc >= 3) {
    dos::Handle h = -1;
    if (!dos::open(argv[2], dos::Access::kRead, h)) {
      dos::console_write("ERR " + std::to_string(dos::last_error()) + "\r\n");
      return 1;
    }
    char buf[256];
    std::size_t got = 0;
    dos::read(h, buf, sizeof buf, got);
    dos::close(h);
    dos::console_write("OK " + std::string(buf, got) + "\r\n");
    return 0;
  }
  if (action == "hold") {
    // The drive map made the state file; the parent ends us with a signal.
    for (const auto& entry : std::filesystem::directory_iterator(std::getenv("TMPDIR"))) {
      dos::console_write("READY " + entry.path().filename().string() + "\r\n");
    }
    for (;;) ::pause();
  }
  if (action == "env") {
    std::string out;
    for (int i = 2; i < argc; ++i) {
      const char* v = std::getenv(argv[i]);
      out += v != nullptr ? std::string(argv[i]) + "=" + v : std::string(argv[i]) + " unset";
      out += "\r\n";
    }
    dos::console_write(out);
    return 0;
  }
  if (action == "disk" && argc >= 3) {
    dos::console_write(std::to_string(dos::disk_position(argv[2][0] - 'A')) + "\r\n");
    return 0;
  }
  return 100;
}
