// Helpers for the video export tests: temporary folders, running ffmpeg and
// ffprobe, and the screen as RGB the way the png front end shows it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/vga.h"

namespace video_test {

namespace fs = std::filesystem;

inline bool have_ffmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") ==
         0;
}

#define SKIP_WITHOUT_FFMPEG()                                                               \
  do {                                                                                      \
    if (!::video_test::have_ffmpeg())                                                       \
      GTEST_SKIP() << "needs ffmpeg and ffprobe (apt-get install ffmpeg; kit.sh installs)"; \
  } while (0)

// A fresh folder under the test temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::path(testing::TempDir()) / "video-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  int status = -1;  // exit status, or -1
  std::string out;
  std::string err;
};

// Runs a shell command, collecting standard output and standard error.
inline Outcome run(const std::string& command, const TempDir& scratch) {
  const std::string out = scratch / "run.out";
  const std::string err = scratch / "run.err";
  const int rc = std::system((command + " >" + quote(out) + " 2>" + quote(err)).c_str());
  Outcome r;
  r.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  const auto o = read_bytes(out);
  const auto e = read_bytes(err);
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  return r;
}

// ffprobe's value of one stream entry ("width", "nb_read_frames", ...) of the
// first stream of a kind ("v" or "a"). Frames are counted (by decoding them
// all) only when the entry asks for the count.
inline std::string probe(const std::string& file, const std::string& kind, const std::string& entry,
                         const TempDir& scratch) {
  const std::string count = entry == "nb_read_frames" ? " -count_frames" : "";
  const Outcome r = run("ffprobe -v error" + count + " -select_streams " + kind +
                            ":0 -show_entries stream=" + entry +
                            " -of default=noprint_wrappers=1:nokey=1 " + quote(file),
                        scratch);
  std::string v = r.out;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

// Every video frame of `file` as packed RGB, one frame per frame of the file.
inline std::vector<std::uint8_t> decode_rgb(const std::string& file, const TempDir& scratch) {
  const std::string raw = scratch / "frames.rgb";
  const Outcome r =
      run("ffmpeg -nostdin -v error -i " + quote(file) +
              " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + quote(raw),
          scratch);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_bytes(raw);
}

// The screen as the png front end shows it: 320x200 RGB.
inline std::vector<std::uint8_t> screen_rgb(const std::uint8_t* pixels, const host::vga::Dac& dac) {
  std::vector<std::uint8_t> rgb(host::vga::kPixels * 3);
  for (int i = 0; i < host::vga::kPixels; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = host::vga::to_8bit(dac[pixels[i]][c] & 0x3F);
  }
  return rgb;
}

}  // namespace video_test
