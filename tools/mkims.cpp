// mkims: writes an imploded screen (IMS) from a 320x200 palette PNG.
//
//   mkims [--ascii] [--dict 1024|2048|4096] IN.png OUT.IMS
//
// The file is one implode stream that decodes to the 768-byte palette
// (256 x red, green, blue on the 0 to 255 scale; entries the PNG does not
// define are black) followed by the 64,000 pixels, top line first. The
// default is binary literals with the 4 KB dictionary; --ascii selects the
// text literal code, which only pays off for unusual pictures.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"
#include "host/printable.h"
#include "tools/common/png_io.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

int usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: mkims [--ascii] [--dict 1024|2048|4096] IN.png OUT.IMS\n"
               "Writes an imploded screen from a 320x200 palette PNG (at most 256 colours).\n");
  return status;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& data, std::string& error) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = std::strerror(written ? errno : saved);
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  codec::ImplodeMode mode = codec::ImplodeMode::binary;
  unsigned dict = 4096;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(0);
    if (arg == "--ascii") {
      mode = codec::ImplodeMode::ascii;
    } else if (arg == "--dict") {
      if (i + 1 >= argc) return usage(2);
      const std::string v = argv[++i];
      dict = v == "1024" ? 1024u : v == "2048" ? 2048u : v == "4096" ? 4096u : 0u;
      if (dict == 0) {
        std::fprintf(stderr, "mkims: dictionary size must be 1024, 2048 or 4096, not %s\n",
                     v.c_str());
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "mkims: unknown option %s\n", host::printable(arg).c_str());
      return usage(2);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return usage(2);
  const char* in_path = files[0];
  const char* out_path = files[1];

  tools::IndexedImage image;
  std::string error;
  if (!tools::read_indexed_png(in_path, image, error)) {
    std::fprintf(stderr, "mkims: %s\n", host::printable(error).c_str());
    return 1;
  }
  if (image.width != kWidth || image.height != kHeight) {
    std::fprintf(stderr, "mkims: %s: the picture is %dx%d; an imploded screen is exactly %dx%d\n",
                 in_path, image.width, image.height, kWidth, kHeight);
    return 1;
  }

  // Palette, then pixels: what the player's loader takes apart again.
  std::vector<std::uint8_t> screen(image.palette.begin(), image.palette.end());
  screen.insert(screen.end(), image.pixels.begin(), image.pixels.end());
  const std::vector<std::uint8_t> stream = codec::implode(screen, mode, dict);

  // Check the stream before it goes out.
  std::vector<std::uint8_t> back;
  const codec::ExplodeResult r = codec::explode(stream, back);
  if (!r.ok() || back != screen) {
    std::fprintf(stderr, "mkims: internal error: the compressed screen does not decode back (%s)\n",
                 codec::explode_reason(r.status));
    return 1;
  }
  if (!write_file(out_path, stream, error)) {
    std::fprintf(stderr, "mkims: cannot write %s: %s\n", host::printable(out_path).c_str(),
                 host::printable(error).c_str());
    return 1;
  }
  return 0;
}
