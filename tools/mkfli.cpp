// mkfli: builds an FLI animation (320x200, 256 colours) from palette PNG frames.
//
//   mkfli [-s SPEED] [-p PALETTE.png] -o OUT.FLI FRAME.png...
//
// Every frame must be a 320x200 8-bit palette PNG. Without -p each frame
// brings its own palette and the animation carries colour changes where the
// palette changes; with -p the palette of PALETTE.png is used for all frames.
// SPEED is in ticks of 1/70 s from one frame to the next (default 5).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/fli.h"
#include "codec/fli_encode.h"
#include "host/printable.h"
#include "tools/common/png_io.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkfli [-s SPEED] [-p PALETTE.png] -o OUT.FLI FRAME.png...\n"
               "  -s SPEED    ticks (1/70 s) from one frame to the next, 0-65535 (default 5)\n"
               "  -p FILE     use the palette of FILE for every frame\n"
               "  -o FILE     the animation to write\n");
  return 2;
}

std::vector<std::uint8_t> to_dac(const tools::IndexedImage& image) {
  std::vector<std::uint8_t> dac(codec::FLI_PALETTE_SIZE);
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = tools::rgb8_to_dac(image.palette[i]);
  return dac;
}

}  // namespace

int main(int argc, char** argv) {
  long speed = 5;
  std::string palette_path;
  std::string out_path;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-s" || arg == "-p" || arg == "-o") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "-s") {
        char* end = nullptr;
        speed = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || speed < 0 || speed > 65535) {
          std::fprintf(stderr, "mkfli: bad speed '%s' (0-65535 ticks)\n",
                       host::printable(value).c_str());
          return 2;
        }
      } else if (arg == "-p") {
        palette_path = value;
      } else {
        out_path = value;
      }
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "mkfli: unknown option '%s'\n", host::printable(arg).c_str());
      return usage();
    } else {
      inputs.push_back(arg);
    }
  }
  if (out_path.empty() || inputs.empty()) return usage();
  if (inputs.size() > 65535) {
    std::fprintf(stderr, "mkfli: at most 65535 frames\n");
    return 1;
  }

  std::string error;
  std::vector<std::uint8_t> shared_palette;
  if (!palette_path.empty()) {
    tools::IndexedImage image;
    if (!tools::read_indexed_png(palette_path, image, error)) {
      std::fprintf(stderr, "mkfli: %s\n", host::printable(error).c_str());
      return 1;
    }
    shared_palette = to_dac(image);
  }

  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<std::vector<std::uint8_t>> palettes;
  for (const auto& path : inputs) {
    tools::IndexedImage image;
    if (!tools::read_indexed_png(path, image, error)) {
      std::fprintf(stderr, "mkfli: %s\n", host::printable(error).c_str());
      return 1;
    }
    if (image.width != codec::FLI_SCREEN_WIDTH || image.height != codec::FLI_SCREEN_HEIGHT) {
      std::fprintf(stderr, "mkfli: %s: %dx%d; frames must be 320x200\n",
                   host::printable(path).c_str(), image.width, image.height);
      return 1;
    }
    pixels.push_back(std::move(image.pixels));
    palettes.push_back(shared_palette.empty() ? to_dac(image) : shared_palette);
  }

  std::vector<codec::FliSourceFrame> frames;
  for (std::size_t i = 0; i < pixels.size(); ++i) frames.push_back({pixels[i], palettes[i]});
  std::vector<std::uint8_t> file;
  if (!codec::fli_encode(frames, static_cast<std::uint16_t>(speed), file)) {
    std::fprintf(stderr, "mkfli: cannot encode the frames\n");
    return 1;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkfli: %s: cannot write: %s\n", host::printable(out_path).c_str(),
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
