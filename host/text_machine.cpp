#include "host/text_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/frontend/terminal.h"
#include "host/mouse.h"
#include "host/printable.h"
#include "host/settings.h"

namespace host {
namespace {

bool g_atexit_registered = false;
bool g_running = false;

void at_exit() {
  stop_text_machine();
}

}  // namespace

TextMachineSettings text_machine_settings(const settings::Settings& from, bool terminal_at_hand,
                                          std::string& warning) {
  TextMachineSettings s;
  warning.clear();
  const bool terminal = from.video.video == settings::Video::kTerm;
  s.video = terminal || (from.video.video == settings::Video::kDefault && terminal_at_hand)
                ? TextMachineSettings::Video::kTerm
                : TextMachineSettings::Video::kNone;
  if (from.video.video == settings::Video::kDefault && !terminal_at_hand) {
    warning =
        "no terminal to draw on (standard input, standard output and /dev/tty): running "
        "headless, as with HOSTDOS_VIDEO=none";
  }
  if (from.video.video != settings::Video::kDefault && from.video.video != settings::Video::kNone &&
      !terminal) {
    // The graphics front ends show the player's screen, not a text screen.
    s.video =
        terminal_at_hand ? TextMachineSettings::Video::kTerm : TextMachineSettings::Video::kNone;
    warning = settings::warning_line(
        "HOSTDOS_VIDEO", from.video_value, "expected term or none for this program",
        s.video == TextMachineSettings::Video::kTerm ? "using term" : "using none");
  }
  static_cast<settings::FrontEndSettings&>(s) = from.front_end;
  return s;
}

bool terminal_at_hand(int in_fd, int out_fd, const char* tty_path) {
  if (::isatty(in_fd) != 0 || ::isatty(out_fd) != 0) return true;
  const int fd = ::open(tty_path, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool tty = ::isatty(fd) != 0;
  ::close(fd);
  return tty;
}

bool start_text_machine(const TextMachineSettings& s, std::string& error) {
  mouse::set_driver_present(s.mouse);
  // The terminal front end gives the terminal back on exit and on signals.
  if (s.video == TextMachineSettings::Video::kTerm) {
    use_real_clock();
    TerminalOptions options;
    options.escape_delay_ms = s.escape_delay_ms;
    options.ascii = s.ascii;
    options.mouse = s.mouse;
    std::unique_ptr<FrontEnd> fe = make_terminal_frontend(options, error);
    if (fe == nullptr) {
      error = "cannot use the terminal: " + error + " (HOSTDOS_VIDEO=none runs without one)";
      return false;
    }
    set_frontend(std::move(fe));
  } else {
    use_virtual_clock();
    auto fe = std::make_unique<HeadlessFrontEnd>();
    if (!s.keys.empty() && !fe->add_script(s.keys, error)) {
      error = "HOSTDOS_KEYS: " + error;
      return false;
    }
    fe->set_snapshot_path(s.snapshot);
    fe->set_idle_timeout(static_cast<Micros>(s.idle_seconds) * 1000000);
    set_frontend(std::move(fe));
  }
  // F12 turns drive A's disk changer on, unless the program has its own use for it.
  if (!disk_change_handler_set()) set_disk_change_handler([] { dos::insert_next_disk(0); });
  g_running = true;
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    std::atexit(at_exit);
  }
  return true;
}

void start_text_machine(int /*argc*/, char** /*argv*/) {
  std::string warning;
  const TextMachineSettings settings = text_machine_settings(
      settings::current(), terminal_at_hand(STDIN_FILENO, STDOUT_FILENO, "/dev/tty"), warning);
  if (!warning.empty()) settings::report(warning);
  std::string error;
  if (!start_text_machine(settings, error)) {
    std::fprintf(stderr, "%s\n", printable(error).c_str());
    std::exit(2);
  }
}

void stop_text_machine() {
  if (!g_running) return;
  g_running = false;
  // At exit the display may have been given back already (the installer
  // prints its closing text on the terminal after that): no last present.
  frontend().shutdown();
}

}  // namespace host
