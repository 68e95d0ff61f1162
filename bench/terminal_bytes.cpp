// Terminal bandwidth: introplay plays the demo show (silent driver) in a
// pseudo-terminal that reports its pixels, for each kind of picture
// (HOSTDOS_TERM_GRAPHICS) and terminal size; prints the bytes a second
// written to the terminal and the wall time against the show's length:
//
//   BYTES_PER_SECOND <kind> <columns>x<rows> <bytes a second>
//   WALL_OVER_SHOW <kind> <columns>x<rows> <wall seconds / show seconds>
//   SHOW_WALL_OVER_SHOW <kind> <columns>x<rows> <the same without fixed costs>
//   FIXED_SECONDS <kind> <columns>x<rows> <the fixed costs>
//
// The show's length is the tick of the last picture the png: front end
// writes for it (the return to the text screen at its end), over 70.
// WALL_OVER_SHOW is the whole process (loading its libraries, taking the
// terminal, giving it back) over the show. The fixed costs come from a show
// of a few ticks in the same terminal (the title without fades or pause):
// SHOW_WALL_OVER_SHOW is the wall time the demo show takes beyond that one
// over the show time it has beyond it, which is what a picture that holds
// the show's clock back would raise.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kBin = KIT_BIN_DIR;

double show_seconds(const fs::path& show, const char* script) {
  const fs::path dir = fs::temp_directory_path() / ("bench-terminal-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string command = "cd '" + show.string() + "' && HOSTDOS_VIDEO=png:'" + dir.string() +
                              "' '" + kBin + "/introplay' " + script +
                              " DEMOMUS.DRV 0 >/dev/null 2>&1";
  long last = -1;
  if (std::system(command.c_str()) == 0) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      last = std::max(last, std::strtol(entry.path().stem().c_str(), nullptr, 10));
    }
  }
  fs::remove_all(dir);
  return last < 0 ? -1 : static_cast<double>(last + 1) / 70.0;
}

struct Run {
  long long bytes = 0;
  double seconds = 0;
  int status = -1;
};

Run play(const fs::path& show, const char* script, const char* kind, int columns, int rows) {
  Run run;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_xpixel = static_cast<unsigned short>(columns * 8);
  ws.ws_ypixel = static_cast<unsigned short>(rows * 16);
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return run;
  if (pid == 0) {
    if (::chdir(show.c_str()) != 0) _exit(127);
    ::setenv("HOSTDOS_VIDEO", "term", 1);
    ::setenv("HOSTDOS_TERM_GRAPHICS", kind, 1);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string program = kBin + "/introplay";
    ::execl(program.c_str(), program.c_str(), script, "DEMOMUS.DRV", "0",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.bytes += n;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(master);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path show = kBin + "/demo-show";
  if (!fs::exists(show / "SHOW.TXT")) {
    std::fprintf(stderr, "needs %s (ninja demo_show)\n", (show / "SHOW.TXT").c_str());
    return 1;
  }
  // The short show: the title alone, in a folder of its own.
  const fs::path brief =
      fs::temp_directory_path() / ("bench-terminal-short-" + std::to_string(::getpid()));
  fs::create_directories(brief);
  for (const char* name : {"TITLE.LBM", "DEMOMUS.DRV"}) {
    fs::copy_file(show / name, brief / name, fs::copy_options::overwrite_existing);
  }
  std::ofstream(brief / "SHORT.TXT", std::ios::binary) << "TITLE.LBM FADEIN 0 FADEOUT 0\r\n";
  const double length = show_seconds(show, "SHOW.TXT");
  const double short_length = show_seconds(brief, "SHORT.TXT");
  if (length <= 0 || short_length <= 0 || short_length >= length) {
    std::fprintf(stderr, "the demo show did not play headless\n");
    fs::remove_all(brief);
    return 1;
  }
  std::printf("demo show: %.3f s, short show: %.3f s\n", length, short_length);
  // A kind given on the command line measures only that one.
  const char* const kinds[] = {"cells", "symbols", "sixel", "kitty", "iterm"};
  const int sizes[][2] = {{80, 25}, {200, 60}};
  bool ok = true;
  for (const char* kind : kinds) {
    if (argc > 1 && std::string(argv[1]) != kind) continue;
    for (const auto& size : sizes) {
      const Run fixed = play(brief, "SHORT.TXT", kind, size[0], size[1]);
      const Run run = play(show, "SHOW.TXT", kind, size[0], size[1]);
      if (run.status != 0 || fixed.status != 0) {
        std::printf("%s %dx%d: introplay ended with %d (short show: %d)\n", kind, size[0], size[1],
                    run.status, fixed.status);
        ok = false;
        continue;
      }
      std::printf("%s %dx%d: %lld bytes in %.3f s (short show %.3f s)\n", kind, size[0], size[1],
                  run.bytes, run.seconds, fixed.seconds);
      std::printf("BYTES_PER_SECOND %s %dx%d %.0f\n", kind, size[0], size[1],
                  static_cast<double>(run.bytes) / run.seconds);
      std::printf("WALL_OVER_SHOW %s %dx%d %.4f\n", kind, size[0], size[1], run.seconds / length);
      std::printf("SHOW_WALL_OVER_SHOW %s %dx%d %.4f\n", kind, size[0], size[1],
                  (run.seconds - fixed.seconds) / (length - short_length));
      std::printf("FIXED_SECONDS %s %dx%d %.3f\n", kind, size[0], size[1],
                  fixed.seconds - short_length);
      std::fflush(stdout);
    }
  }
  fs::remove_all(brief);
  return ok ? 0 : 1;
}
