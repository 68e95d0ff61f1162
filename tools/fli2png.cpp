// fli2png: writes the frames of an FLI animation as 320x200 palette PNGs.
//
//   fli2png [-r] IN.FLI PREFIX
//
// Frame n (from 1) goes to PREFIXnnnn.png. -r also writes the ring frame
// that follows the last one (it leads back to the first).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/fli.h"
#include "host/printable.h"
#include "tools/common/png_io.h"

namespace {

int usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: fli2png [-r] IN.FLI PREFIX\n"
               "Writes frame n (from 1) of IN.FLI to PREFIXnnnn.png (320x200, palette);\n"
               "-r also writes the ring frame that leads back to the first.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool ring = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(0);
    if (arg == "-r") {
      ring = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "fli2png: unknown option '%s'\n", host::printable(arg).c_str());
      return 2;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2) return usage(2);
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fli2png: %s: cannot open\n", host::printable(args[0]).c_str());
    return 1;
  }
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  codec::FliFileDecoder decoder;
  codec::FliStatus status = decoder.open(file);
  if (status != codec::FliStatus::ok) {
    std::fprintf(stderr, "fli2png: %s: %s\n", host::printable(args[0]).c_str(),
                 codec::fli_status_message(status));
    return 1;
  }
  const int frames = decoder.header().FLIH_FRAMES + (ring ? 1 : 0);
  tools::IndexedImage image;
  image.width = codec::FLI_SCREEN_WIDTH;
  image.height = codec::FLI_SCREEN_HEIGHT;
  image.palette_size = 256;
  for (int f = 1; f <= frames; ++f) {
    status = decoder.next_frame();
    if (status != codec::FliStatus::ok) {
      std::fprintf(stderr, "fli2png: %s: frame %d: %s\n", host::printable(args[0]).c_str(), f,
                   codec::fli_status_message(status));
      return 1;
    }
    image.pixels.assign(decoder.screen().begin(), decoder.screen().end());
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      image.palette[i] = tools::dac_to_8bit(decoder.palette()[i]);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%04d", f);
    std::string error;
    if (!tools::write_indexed_png(args[1] + number + ".png", image, error)) {
      std::fprintf(stderr, "fli2png: %s\n", host::printable(error).c_str());
      return 1;
    }
  }
  return 0;
}
