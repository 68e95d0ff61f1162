// Helpers shared by the implode-format tests: sample files, test data,
// chunked decoding and the StormLib peer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/explode.h"

#if KIT_HAVE_STORMLIB
#include <StormLib.h>

// StormLib exports the library's own routines without declaring them.
extern "C" {
unsigned implode(unsigned (*read_buf)(char* buf, unsigned* size, void* param),
                 void (*write_buf)(char* buf, unsigned* size, void* param), char* work_buf,
                 void* param, unsigned* type, unsigned* dsize);
unsigned explode(unsigned (*read_buf)(char* buf, unsigned* size, void* param),
                 void (*write_buf)(char* buf, unsigned* size, void* param), char* work_buf,
                 void* param);
}
#endif

namespace implode_test {

using Bytes = std::vector<std::uint8_t>;

// A named test input for tables of cases.
struct Input {
  const char* name;
  Bytes data;
};

inline std::filesystem::path samples_dir() {
  return std::filesystem::path(KIT_SHARED_DIR) / "samples" / "implode";
}

inline bool have_samples() {
  return std::filesystem::is_directory(samples_dir());
}

#define SKIP_WITHOUT_IMPLODE_SAMPLES()                                               \
  do {                                                                               \
    if (!implode_test::have_samples())                                               \
      GTEST_SKIP() << "implode samples not found at " << implode_test::samples_dir() \
                   << " (the shared folder is absent)";                              \
  } while (0)

#if KIT_HAVE_STORMLIB
#define SKIP_WITHOUT_STORMLIB() \
  do {                          \
  } while (0)
#else
#define SKIP_WITHOUT_STORMLIB() \
  GTEST_SKIP() << "StormLib (libstorm-dev) was not found at build time"
#endif

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << "cannot open " << path;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline Bytes from_string(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

inline Bytes make_random(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>(rng());
  return b;
}

// Plain English-like text made of words from a small vocabulary.
inline Bytes make_text(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the",      "installer", "copies", "files", "from",  "disk", "to",        "your",
      "hard",     "drive",     "and",    "then",  "asks",  "for",  "sound",     "card",
      "settings", "game",      "racing", "track", "press", "any",  "key",       "to",
      "continue", "setup",     "a",      "of",    "in",    "is",   "directory", "music",
      "driver",   "screen",    "memory", "free",
  };
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % std::size(kWords)];
    const unsigned r = rng() % 16;
    s += r == 0 ? ".\r\n" : r == 1 ? ", " : " ";
  }
  s.resize(n);
  return from_string(s);
}

struct Decoded {
  codec::ExplodeResult result;
  Bytes out;
  std::size_t consumed = 0;  // total over all chunks
};

inline void append_sink(void* context, const std::uint8_t* data, std::size_t size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), data, data + size);
}

// Decodes through ExplodeStream, feeding chunks of 1..max_chunk bytes.
inline Decoded decode_in_chunks(std::span<const std::uint8_t> in, std::size_t max_chunk,
                                std::uint32_t seed) {
  Decoded d;
  codec::ExplodeStream stream(append_sink, &d.out);
  std::mt19937 rng(seed);
  std::size_t pos = 0;
  while (pos < in.size() && !stream.done()) {
    const std::size_t n = std::min<std::size_t>(in.size() - pos, 1 + rng() % max_chunk);
    d.result = stream.feed(in.subspan(pos, n));
    d.consumed += d.result.consumed;
    pos += n;
  }
  if (!stream.done()) d.result = stream.finish();
  EXPECT_EQ(d.result.produced, d.out.size());
  return d;
}

#if KIT_HAVE_STORMLIB

struct PkIo {
  std::span<const std::uint8_t> in;
  std::size_t pos = 0;
  Bytes out;
};

inline unsigned pk_read(char* buf, unsigned* size, void* param) {
  auto* io = static_cast<PkIo*>(param);
  const std::size_t n = std::min<std::size_t>(*size, io->in.size() - io->pos);
  std::copy_n(io->in.data() + io->pos, n, reinterpret_cast<std::uint8_t*>(buf));
  io->pos += n;
  return static_cast<unsigned>(n);
}

inline void pk_write(char* buf, unsigned* size, void* param) {
  auto* io = static_cast<PkIo*>(param);
  io->out.insert(io->out.end(), reinterpret_cast<std::uint8_t*>(buf),
                 reinterpret_cast<std::uint8_t*>(buf) + *size);
}

// StormLib's copy of the library's implode(): type 0 binary, 1 ASCII.
inline Bytes storm_pk_implode(std::span<const std::uint8_t> in, unsigned type, unsigned dict_size) {
  std::vector<char> work(65536);
  PkIo io{in};
  const unsigned rc = implode(pk_read, pk_write, work.data(), &io, &type, &dict_size);
  EXPECT_EQ(rc, 0u) << "StormLib implode failed";
  return io.out;
}

// StormLib's copy of the library's explode(); returns its status.
inline unsigned storm_pk_explode(std::span<const std::uint8_t> in, Bytes& out) {
  std::vector<char> work(65536);
  PkIo io{in};
  const unsigned rc = explode(pk_read, pk_write, work.data(), &io);
  out = std::move(io.out);
  return rc;
}

// SCompImplode: binary mode, dictionary chosen from the input size.
inline Bytes storm_api_implode(std::span<const std::uint8_t> in) {
  Bytes out(in.size() + 64);
  int size = static_cast<int>(out.size());
  Bytes copy(in.begin(), in.end());
  const int ok = SCompImplode(out.data(), &size, copy.data(), static_cast<int>(copy.size()));
  EXPECT_EQ(ok, 1) << "SCompImplode failed";
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// SCompExplode into a buffer of `capacity` bytes, which must differ from
// the stream's size (StormLib copies the input when they are equal).
inline bool storm_api_explode(std::span<const std::uint8_t> in, std::size_t capacity, Bytes& out) {
  out.assign(capacity, 0);
  int size = static_cast<int>(capacity);
  Bytes copy(in.begin(), in.end());
  const int ok = SCompExplode(out.data(), &size, copy.data(), static_cast<int>(copy.size()));
  out.resize(ok ? static_cast<std::size_t>(size) : 0);
  return ok == 1;
}

#endif

}  // namespace implode_test
