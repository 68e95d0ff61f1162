// mktune: compiles a note list (see tools/tunes/notelist.h and the README)
// into an IMF tune for the FM music driver.
//   mktune NOTES.TXT TUNE0.IMF
// The output name must end in .IMF (any case): players know the format and
// its 560-per-second rate by that extension.
#include <strings.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/printable.h"
#include "tools/tunes/notelist.h"

namespace {

int usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: mktune NOTES.TXT OUT.IMF\n"
               "Compiles the note list NOTES.TXT into the IMF tune OUT.IMF (its name must\n"
               "end in .IMF) for the FM music driver.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    return usage(0);
  if (argc != 3) return usage(2);
  const std::string out_name = argv[2];
  const std::size_t dot = out_name.rfind('.');
  if (dot == std::string::npos || strcasecmp(out_name.c_str() + dot, ".imf") != 0) {
    std::fprintf(stderr, "mktune: %s: the tune's name must end in .IMF\n",
                 host::printable(argv[2]).c_str());
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mktune: cannot read %s\n", host::printable(argv[1]).c_str());
    return 1;
  }
  constexpr std::size_t kMaxText = 1 << 20;
  std::string text;
  text.resize(kMaxText + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxText) {
    std::fprintf(stderr, "mktune: %s: a note list is at most 1 MiB\n",
                 host::printable(argv[1]).c_str());
    return 1;
  }
  tunes::Tune tune;
  std::string error;
  std::vector<tunes::ImfEntry> entries;
  std::uint32_t length_ticks = 0;
  if (!tunes::parse(text, tune, error) || !tunes::compile(tune, entries, length_ticks, error)) {
    std::fprintf(stderr, "mktune: %s: %s\n", host::printable(argv[1]).c_str(),
                 host::printable(error).c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bytes = tunes::imf_file(entries, tune);
  std::ofstream out(out_name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mktune: cannot write %s\n", host::printable(argv[2]).c_str());
    return 1;
  }
  std::printf("%s: %zu writes, %.2f s\n", host::printable(argv[2]).c_str(), entries.size(),
              static_cast<double>(length_ticks) / tunes::kImfRate);
  return 0;
}
