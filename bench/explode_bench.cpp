// Our implode-format decoder against StormLib's on the same streams, in the
// same run: the shared samples' 1 MiB streams (written by StormLib) and
// streams of our own encoder. After the benchmarks, one line per pair:
//   RATIO <name> <StormLib time / our time>
// (CPU times of the benchmark thread, so a busy machine skews them less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "codec/explode.h"
#include "codec/implode.h"

#if EXPLODE_BENCH_STORMLIB
#include <StormLib.h>
extern "C" unsigned explode(unsigned (*read_buf)(char* buf, unsigned* size, void* param),
                            void (*write_buf)(char* buf, unsigned* size, void* param),
                            char* work_buf, void* param);
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  std::string name;
  Bytes stream;
  Bytes original;
};

template <class Fn>
void timed(benchmark::State& state, const Case& c, const char* side, Fn&& fn) {
  bench::timed(state, c.name, side, fn);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.original.size()));
}

void bm_ours(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  if (!codec::explode(c->stream, std::span(out)).ok() || out != c->original) {
    state.SkipWithError("our explode gave a wrong result");
    return;
  }
  timed(state, *c, "ours", [&] {
    const codec::ExplodeResult r = codec::explode(c->stream, std::span(out));
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  });
}

// The library's callback entry, as the player uses it.
struct CallbackIo {
  static inline const Bytes* in;
  static inline std::size_t pos;
  static inline std::uint8_t* out;
  static unsigned read(char* buf, unsigned* size) {
    const std::size_t n = std::min<std::size_t>(*size, in->size() - pos);
    std::memcpy(buf, in->data() + pos, n);
    pos += n;
    return static_cast<unsigned>(n);
  }
  static void write(char* buf, unsigned* size) {
    std::memcpy(out, buf, *size);
    out += *size;
  }
};

void bm_ours_callbacks(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size() + 0x10000);
  std::vector<char> work(EXPLODE_WORK_SIZE);
  auto run = [&] {
    CallbackIo::in = &c->stream;
    CallbackIo::pos = 0;
    CallbackIo::out = out.data();
    return EXPLODE(CallbackIo::read, CallbackIo::write, work.data());
  };
  if (run() != CMP_NO_ERROR || !std::equal(c->original.begin(), c->original.end(), out.begin())) {
    state.SkipWithError("our EXPLODE gave a wrong result");
    return;
  }
  timed(state, *c, "ours_callbacks", [&] { benchmark::DoNotOptimize(run()); });
}

#if EXPLODE_BENCH_STORMLIB
void bm_stormlib(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  Bytes in = c->stream;  // StormLib takes a non-const buffer
  auto run = [&] {
    int size = static_cast<int>(out.size());
    return SCompExplode(out.data(), &size, in.data(), static_cast<int>(in.size())) == 1 &&
           static_cast<std::size_t>(size) == out.size();
  };
  if (in.size() >= out.size() || !run() || out != c->original) {
    state.SkipWithError("SCompExplode gave a wrong result");
    return;
  }
  timed(state, *c, "stormlib", [&] { benchmark::DoNotOptimize(run()); });
}

struct PkIo {
  const Bytes* in;
  std::size_t pos;
  std::uint8_t* out;
};

unsigned pk_read(char* buf, unsigned* size, void* param) {
  auto* io = static_cast<PkIo*>(param);
  const std::size_t n = std::min<std::size_t>(*size, io->in->size() - io->pos);
  std::memcpy(buf, io->in->data() + io->pos, n);
  io->pos += n;
  return static_cast<unsigned>(n);
}

void pk_write(char* buf, unsigned* size, void* param) {
  auto* io = static_cast<PkIo*>(param);
  std::memcpy(io->out, buf, *size);
  io->out += *size;
}

void bm_stormlib_callbacks(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size() + 0x10000);
  std::vector<char> work(65536);
  auto run = [&] {
    PkIo io{&c->stream, 0, out.data()};
    return explode(pk_read, pk_write, work.data(), &io);
  };
  if (run() != 0 || !std::equal(c->original.begin(), c->original.end(), out.begin())) {
    state.SkipWithError("StormLib explode() gave a wrong result");
    return;
  }
  timed(state, *c, "stormlib_callbacks", [&] { benchmark::DoNotOptimize(run()); });
}
#endif

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes make_text(std::size_t n) {
  static const char* const kWords[] = {"the",   "installer", "copies", "files", "from",   "disk",
                                       "to",    "your",      "hard",   "drive", "and",    "sound",
                                       "card",  "game",      "a",      "of",    "racing", "track",
                                       "press", "key",       "setup"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % std::size(kWords)];
    s += rng() % 12 == 0 ? ".\r\n" : " ";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// A 320x200 picture with a palette, like an imploded screen: bands, a
// gradient and some noise.
Bytes make_screen() {
  Bytes b(768 + 64000);
  for (int i = 0; i < 768; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 3);
  std::mt19937 rng(3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(y < 100 ? y / 8 : (x + y) / 4);
      if (y > 150 && rng() % 4 == 0) v = static_cast<std::uint8_t>(rng());
      b[static_cast<std::size_t>(768 + y * 320 + x)] = v;
    }
  }
  return b;
}

std::vector<Case> make_cases() {
  std::vector<Case> cases;
  const std::filesystem::path storm =
      std::filesystem::path(EXPLODE_BENCH_SHARED_DIR) / "samples/implode/stormlib";
  const struct {
    const char* name;
    const char* stream;
    const char* original;
  } samples[] = {
      {"stormlib_vim_text_binary_1MiB", "api_ascii_vim_version8_1MiB.txt.imp",
       "ascii_vim_version8_1MiB.txt"},
      {"stormlib_libavcodec_binary_1MiB", "api_bin_libavcodec_1MiB.bin.imp",
       "bin_libavcodec_1MiB.bin"},
      {"stormlib_vim_text_ascii_1MiB", "raw_asc_4096_ascii_vim_version8_1MiB.txt.imp",
       "ascii_vim_version8_1MiB.txt"},
      {"stormlib_libavcodec_ascii_1MiB", "raw_asc_4096_bin_libavcodec_1MiB.bin.imp",
       "bin_libavcodec_1MiB.bin"},
  };
  for (const auto& s : samples) {
    if (std::filesystem::exists(storm / s.stream) &&
        std::filesystem::exists(storm / "inputs" / s.original)) {
      cases.push_back(
          {s.name, read_file(storm / s.stream), read_file(storm / "inputs" / s.original)});
    } else {
      std::fprintf(stderr, "explode bench: %s not found, skipped\n", (storm / s.stream).c_str());
    }
  }
  const Bytes text = make_text(1 << 20);
  cases.push_back(
      {"ours_text_binary_1MiB", codec::implode(text, codec::ImplodeMode::binary, 4096), text});
  cases.push_back(
      {"ours_text_ascii_1MiB", codec::implode(text, codec::ImplodeMode::ascii, 4096), text});
  const Bytes screen = make_screen();
  cases.push_back(
      {"ours_screen_64768", codec::implode(screen, codec::ImplodeMode::binary, 4096), screen});
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> c = make_cases();
  return c;
}

const bool registered = [] {
  bench::compare_sides("ours", "stormlib");
  bench::compare_sides("ours_callbacks", "stormlib_callbacks", "_callbacks");
  for (const Case& c : cases()) {
    benchmark::RegisterBenchmark(("explode/" + c.name + "/ours").c_str(), bm_ours, &c);
#if EXPLODE_BENCH_STORMLIB
    benchmark::RegisterBenchmark(("explode/" + c.name + "/stormlib").c_str(), bm_stormlib, &c);
#endif
  }
  // The callback entries on one text and one binary stream.
  for (const Case& c : cases()) {
    if (c.name != "ours_text_binary_1MiB" && c.name != "stormlib_libavcodec_binary_1MiB") continue;
    benchmark::RegisterBenchmark(("explode_callbacks/" + c.name + "/ours").c_str(),
                                 bm_ours_callbacks, &c);
#if EXPLODE_BENCH_STORMLIB
    benchmark::RegisterBenchmark(("explode_callbacks/" + c.name + "/stormlib").c_str(),
                                 bm_stormlib_callbacks, &c);
#endif
  }
  return true;
}();

}  // namespace
