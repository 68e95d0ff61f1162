// mklbm: writes an IFF "PBM " picture (one byte per pixel, ByteRun1 lines,
// BMHD/CMAP/BODY) from an 8-bit palette PNG.
//
//   mklbm IN.png OUT.LBM
//
// The width must be even. Pictures larger than 320x200 are written whole;
// the player shows their top-left 320x200.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/iff_encode.h"
#include "host/printable.h"
#include "tools/common/png_io.h"

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: mklbm IN.png OUT.LBM\n");
    return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  tools::IndexedImage image;
  std::string error;
  if (!tools::read_indexed_png(argv[1], image, error)) {
    std::fprintf(stderr, "mklbm: %s\n", host::printable(error).c_str());
    return 1;
  }
  if (image.width % 2 != 0) {
    std::fprintf(stderr,
                 "mklbm: %s: width %d is odd; the picture's lines must have an even width\n",
                 host::printable(argv[1]).c_str(), image.width);
    return 1;
  }
  if (image.width > 320 || image.height > 200) {
    std::fprintf(stderr, "mklbm: note: %s is %dx%d; the player shows its top-left 320x200\n",
                 host::printable(argv[1]).c_str(), image.width, image.height);
  }
  std::vector<std::uint8_t> file;
  if (!codec::iff_encode_pbm(image.width, image.height, image.pixels, image.palette, file)) {
    std::fprintf(stderr, "mklbm: %s: cannot encode a %dx%d picture\n",
                 host::printable(argv[1]).c_str(), image.width, image.height);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mklbm: %s: cannot write: %s\n", host::printable(argv[2]).c_str(),
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
