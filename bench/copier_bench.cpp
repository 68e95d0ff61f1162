// The copier against its peers, in one run (wall-clock times, best of a few
// rounds, as both sides are whole programs or whole passes):
//
//   copier-stored    200 MB in 100 files: `cp -r SOURCE DEST` against riverer
//                    installing the stored disk set mkdisks made of the same
//                    tree (one disk, its data file warm in the page cache).
//   copier-imploded  a text-like tree imploded by mkdisks --compress:
//                    StormLib's SCompExplode decoding every stream of the set
//                    in memory (no file reads or writes) against riverer
//                    installing the set (reading the data file, exploding,
//                    writing the files). The copier carries the file work the
//                    peer is spared; our own explode of the same streams in
//                    memory is printed beside them.
//
//   copier-one-dir   12,000 empty files installed into one directory against
//                    the same files spread over 120 directories: what every
//                    file's lookups and renames cost as its directory fills
//                    (an even cost makes the ratio 1).
//
//   bench-copier [SCRATCH_DIR] [STORED_MB] [IMPLODED_MB] [ONE_DIR_FILES]
//
// The last lines are "RATIO copier-stored <cp / riverer>",
// "RATIO copier-one-dir <spread / one directory>" and
// "RATIO copier-imploded <SCompExplode / riverer>".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "tools/diskset/diskset.h"

#if COPIER_BENCH_STORMLIB
#include <StormLib.h>
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kRounds = 5;
// The stored copy is a tenth of a second of mostly kernel work, so a busy
// moment of the machine moves one round by a third: more rounds, in turns.
constexpr int kStoredRounds = 15;

int spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  envs.insert(envs.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench-copier: %s failed\n", what);
  std::exit(1);
}

void write_file(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A tree of `files` files of `each` bytes in a few directories.
void make_tree(const fs::path& root, int files, std::size_t each, bool text) {
  static const char* const kWords[] = {"lap ",  "car ", "track ", "pit ", "turbo ",
                                       "gear ", "the ", "race ",  "\r\n"};
  std::mt19937 rng(5);
  for (int i = 0; i < files; ++i) {
    Bytes b(each);
    if (text) {
      std::size_t n = 0;
      while (n < each) {
        const std::string_view w = kWords[rng() % std::size(kWords)];
        for (char c : w) {
          if (n < each) b[n++] = static_cast<std::uint8_t>(c);
        }
      }
    } else {
      for (std::size_t k = 0; k + 4 <= each; k += 4) {
        const std::uint32_t v = rng();
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&v), 4,
                    b.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    write_file(root / ("DIR" + std::to_string(i % 4)) / ("FILE" + std::to_string(i) + ".DAT"), b);
  }
}

struct Set {
  fs::path disk1;
  fs::path c;
};

Set make_set(const fs::path& scratch, const std::string& name, const fs::path& source,
             bool compress) {
  const fs::path prog = scratch / "prog";
  fs::create_directories(prog);
  for (const char* p : {"riverer", "install", "update"}) std::ofstream(prog / p) << p << "\n";
  const fs::path out = scratch / name;
  std::vector<std::string> args = {std::string(COPIER_BENCH_BIN_DIR) + "/mkdisks",
                                   "--programs",
                                   prog.string(),
                                   "--disk-size",
                                   "2000000000",
                                   source.string(),
                                   out.string()};
  if (compress) args.insert(args.begin() + 1, "--compress");
  must(spawn(args, {}) == 0, "mkdisks");
  fs::create_directories(scratch / (name + "-c"));
  return {out / "DISK1", scratch / (name + "-c")};
}

double run_copier(const Set& set) {
  fs::remove_all(set.c / "GAME");
  ::sync();
  int rc = 0;
  const double t = seconds([&] {
    rc = spawn({std::string(COPIER_BENCH_BIN_DIR) + "/riverer"},
               {"HOSTDOS_DRIVES=A=" + set.disk1.string() + ";C=" + set.c.string(),
                "HOSTDOS_CWD=C:\\", "HOSTDOS_CMDTAIL=A: C:\\GAME -c0"});
  });
  must(rc == 0, "riverer");
  return t;
}

double run_cp(const fs::path& source, const fs::path& dest) {
  fs::remove_all(dest);
  ::sync();
  int rc = 0;
  const double t = seconds([&] { rc = spawn({"cp", "-r", source.string(), dest.string()}, {}); });
  must(rc == 0, "cp -r");
  return t;
}

// The imploded streams of a one-disk set and their sizes once exploded.
std::vector<std::pair<Bytes, std::size_t>> imploded_streams(const fs::path& disk1) {
  diskset::Index index;
  std::string why;
  must(diskset::parse_index(read_file(disk1 / kIndexFileName), index, why), "reading the index");
  const Bytes data = read_file(disk1 / diskset::data_file_name(1));
  std::vector<std::pair<Bytes, std::size_t>> streams;
  for (const diskset::Entry& e : index.entries) {
    if (e.record.compression != diskset::kImploded) continue;
    const auto at = data.begin() + e.record.first_disk_offset;
    streams.emplace_back(Bytes(at, at + e.record.size),
                         static_cast<std::size_t>(e.record.decompress_size));
  }
  return streams;
}

// `files` empty files, all in one directory or `dirs` to a directory.
void make_empty_tree(const fs::path& root, int files, int dirs) {
  for (int d = 0; d < dirs; ++d) fs::create_directories(root / ("D" + std::to_string(d)));
  for (int i = 0; i < files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.DAT", i);
    std::ofstream(root / ("D" + std::to_string(i % dirs)) / name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) /
                           ("bench-copier-" + std::to_string(::getpid()));
  const int stored_mb = argc > 2 ? std::atoi(argv[2]) : 200;
  const int imploded_mb = argc > 3 ? std::atoi(argv[3]) : 100;
  fs::create_directories(scratch);

  // Stored: 100 files (2 MB each for the default 200 MB).
  const fs::path stored_src = scratch / "stored-src";
  make_tree(stored_src, 100, static_cast<std::size_t>(stored_mb) * 10486, false);
  const Set stored = make_set(scratch, "stored", stored_src, false);
  std::vector<double> cp_times;
  std::vector<double> our_times;
  for (int r = 0; r < kStoredRounds; ++r) {
    // Who goes first takes turns: the one that follows finds the other's
    // writes still being flushed.
    if (r % 2 == 0) cp_times.push_back(run_cp(stored_src, scratch / "cp-dest"));
    our_times.push_back(run_copier(stored));
    if (r % 2 == 1) cp_times.push_back(run_cp(stored_src, scratch / "cp-dest"));
  }
  std::sort(cp_times.begin(), cp_times.end());
  std::sort(our_times.begin(), our_times.end());
  const double best_cp = cp_times.front();
  const double best_ours = our_times.front();
  std::printf("copier-stored: %d MB, cp -r %.3f s, riverer %.3f s (medians %.3f s, %.3f s)\n",
              stored_mb, best_cp, best_ours, cp_times[cp_times.size() / 2],
              our_times[our_times.size() / 2]);
  fs::remove_all(scratch / "cp-dest");
  fs::remove_all(stored.c);

  // Many small files: one directory against the same files spread out.
  const int one_dir_files = argc > 4 ? std::atoi(argv[4]) : 12000;
  const int spread_dirs = std::max(1, one_dir_files / 100);
  make_empty_tree(scratch / "one-src", one_dir_files, 1);
  make_empty_tree(scratch / "spread-src", one_dir_files, spread_dirs);
  const Set one = make_set(scratch, "one", scratch / "one-src", false);
  const Set spread = make_set(scratch, "spread", scratch / "spread-src", false);
  double best_one = 1e9;
  double best_spread = 1e9;
  for (int r = 0; r < 3; ++r) {
    best_one = std::min(best_one, run_copier(one));
    best_spread = std::min(best_spread, run_copier(spread));
  }
  std::printf("copier-one-dir: %d empty files, one directory %.3f s, %d directories %.3f s\n",
              one_dir_files, best_one, spread_dirs, best_spread);
  fs::remove_all(one.c);
  fs::remove_all(spread.c);

  // Imploded: text-like files that implode to about a third.
  const fs::path imploded_src = scratch / "imploded-src";
  make_tree(imploded_src, 50, static_cast<std::size_t>(imploded_mb) * 20972, true);
  const Set imploded = make_set(scratch, "imploded", imploded_src, true);
  const auto streams = imploded_streams(imploded.disk1);
  must(!streams.empty(), "imploding the set");
  double best_copier = 1e9;
  double best_explode = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    best_copier = std::min(best_copier, run_copier(imploded));
    best_explode = std::min(best_explode, seconds([&] {
                              for (const auto& [in, size] : streams) {
                                Bytes out(size);
                                must(codec::explode(in, std::span(out)).ok(), "explode");
                              }
                            }));
  }
  std::printf(
      "copier-imploded: %d MB in %zu streams, riverer %.3f s, our explode in memory %.3f s\n",
      imploded_mb, streams.size(), best_copier, best_explode);
#if COPIER_BENCH_STORMLIB
  double best_storm = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    best_storm = std::min(best_storm, seconds([&] {
                            for (const auto& [in, size] : streams) {
                              Bytes out(size);
                              Bytes copy = in;
                              int out_size = static_cast<int>(size);
                              must(SCompExplode(out.data(), &out_size, copy.data(),
                                                static_cast<int>(copy.size())) == 1 &&
                                       static_cast<std::size_t>(out_size) == size,
                                   "SCompExplode");
                            }
                          }));
  }
  std::printf("copier-imploded: StormLib SCompExplode in memory %.3f s\n", best_storm);
#endif
  fs::remove_all(scratch);
  std::printf("RATIO copier-stored %.2f\n", best_cp / best_ours);
  std::printf("RATIO copier-one-dir %.2f\n", best_spread / best_one);
#if COPIER_BENCH_STORMLIB
  std::printf("RATIO copier-imploded %.2f\n", best_storm / best_copier);
#endif
  return 0;
}
