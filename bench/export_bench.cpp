// Export speed: introplay plays the demo show on the virtual clock into a
// video file; the show's running time over the wall time the export took.
//   bench-export [RUNS] [FORMAT...]   (defaults: 3 runs, mkv)
// For each format, prints the best of the runs:
//   RATIO export-<format> <show seconds / export seconds>
// and then the same for a show of about a minute (the demo show's lines
// four times over, with a pause): RATIO export-<format>-minute.
// Run it by hand on a build without sanitizers, on a quiet machine.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBin = KIT_BIN_DIR;

// Frames of the first video stream, as ffprobe counts its packets.
long count_frames(const std::string& file) {
  const std::string cmd =
      "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
      "stream=nb_read_packets -of csv=p=0 '" +
      file + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  long frames = -1;
  if (std::fscanf(p, "%ld", &frames) != 1) frames = -1;
  pclose(p);
  return frames;
}

// Wall seconds of one export of `script` in `dir` into `file`; negative on failure.
double export_once(const fs::path& dir, const std::string& script, const std::string& file) {
  const std::string cmd = "cd '" + dir.string() +
                          "' && env -u HOSTDOS_DRIVES HOSTDOS_VIDEO='video:" + file + "' '" + kBin +
                          "/introplay' " + script + " DEMOMUS.DRV 0 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? seconds : -1;
}

bool measure(const fs::path& dir, const std::string& script, const std::string& label,
             const std::string& format, int runs, const fs::path& out) {
  const std::string file = (out / ("export." + format)).string();
  double best = -1;
  for (int r = 0; r < runs; ++r) {
    const double t = export_once(dir, script, file);
    if (t < 0) {
      std::fprintf(stderr, "introplay failed exporting %s\n", file.c_str());
      return false;
    }
    if (best < 0 || t < best) best = t;
  }
  // GIF frames merge repeated pictures, so the show's length comes from the mkv-like count of
  // ticks.
  const long frames = count_frames(file);
  const double show = format == "gif" ? -1 : static_cast<double>(frames) / 70.0;
  if (show <= 0) {
    std::printf("%s %s: %.3f s (show length not counted for this format)\n", label.c_str(),
                format.c_str(), best);
    return true;
  }
  std::printf("%s: %.1f s of show (%ld frames) exported to .%s in %.3f s (best of %d)\n",
              label.c_str(), show, frames, format.c_str(), best, runs);
  std::printf("RATIO %s %.2f\n", label.c_str(), show / best);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<std::string> formats;
  for (int i = 2; i < argc; ++i) formats.emplace_back(argv[i]);
  if (formats.empty()) formats.emplace_back("mkv");
  if (runs < 1) {
    std::fprintf(stderr, "usage: bench-export [RUNS] [FORMAT...]\n");
    return 2;
  }
  const fs::path show = kBin + "/demo-show";
  if (!fs::exists(show / "SHOW.TXT") || std::system("command -v ffprobe >/dev/null") != 0) {
    std::fprintf(stderr, "needs %s (ninja demo_show) and ffprobe\n", (show / "SHOW.TXT").c_str());
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "bench-export-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path out = tmpl;

  // The minute-long show: the demo's files beside a script of its lines four times over.
  const fs::path minute = out / "minute";
  fs::create_directory(minute);
  std::string lines;
  for (const auto& entry : fs::directory_iterator(show)) {
    fs::copy_file(entry.path(), minute / entry.path().filename());
  }
  std::ifstream in(show / "SHOW.TXT", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '/') lines += line + "\n";
  }
  std::ofstream script(minute / "MINUTE.TXT", std::ios::binary);
  for (int i = 0; i < 4; ++i) script << lines;
  script << "TITLE.LBM FADEIN 1 -P 3 FADEOUT 1\r\n";
  script.close();

  bool ok = true;
  for (const std::string& format : formats) {
    ok = measure(show, "SHOW.TXT", "export-" + format, format, runs, out) && ok;
    ok = measure(minute, "MINUTE.TXT", "export-" + format + "-minute", format, 1, out) && ok;
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  return ok ? 0 : 1;
}
