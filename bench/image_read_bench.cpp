// Extracting every file of a 1.44 MB floppy image: our image drive (find
// first / find next, open and read on A:, create and write on C:, a folder)
// against mtools' `mcopy -s -n -i IMAGE :: DIR`, alternating, in the same
// run. Wall-clock times (mcopy is a process of its own, and so its start is
// part of its time, as it is of every use of it); the median of each side.
//   RATIO image-read <mcopy time / our time>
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
#include <random>
#include <string>
#include <vector>

#include "host/dos.h"

extern char** environ;

namespace {

namespace dos = host::dos;
namespace fs = std::filesystem;

constexpr int kRounds = 21;

bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies every file under DOS directory `dir` of A: to the same place on C:.
bool extract(const std::string& dir, std::vector<char>& buffer) {
  dos::FindRecord rec;
  const std::uint8_t all = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  for (bool more = dos::find_first("A:\\" + dir + "*.*", all, rec); more;
       more = dos::find_next(rec)) {
    std::string name = rec.name;
    if (name == "." || name == "..") continue;
    if (rec.attr & dos::kAttrDirectory) {
      if (!dos::make_directory("C:\\" + dir + name) || !extract(dir + name + "\\", buffer))
        return false;
      continue;
    }
    dos::Handle in = -1;
    dos::Handle out = -1;
    if (!dos::open("A:\\" + dir + name, dos::Access::kRead, in)) return false;
    if (!dos::create("C:\\" + dir + name, 0, out)) return false;
    std::size_t got = 0;
    std::size_t put = 0;
    while (dos::read(in, buffer.data(), buffer.size(), got) && got > 0) {
      if (!dos::write(out, buffer.data(), got, put) || put != got) return false;
    }
    dos::close(in);
    dos::close(out);
  }
  return dos::last_error() == dos::kNoMoreFiles;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string templ = (fs::temp_directory_path() / "image-read-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return 1;
  const fs::path work = templ;
  const std::string image = (work / "disk.img").string();
  if (!run({"mformat", "-C", "-f", "1440", "-v", "BENCH", "-i", image, "::"})) {
    std::fprintf(stderr, "bench-image-read: needs mformat and mcopy (mtools)\n");
    fs::remove_all(work);
    return 1;
  }
  // About 1.3 MB in 60 files of mixed sizes, a third of them in a folder.
  std::mt19937 rng(42);
  fs::create_directories(work / "src" / "DATA");
  std::vector<std::string> names;
  std::size_t total = 0;
  for (int i = 0; total < 1300000; ++i) {
    std::size_t size = i % 5 == 0 ? 90000 : rng() % 20000;
    size = std::min<std::size_t>(size, 1300000 - total + 1);
    std::string rel = (i % 3 == 0 ? "DATA/" : "") + ("F" + std::to_string(i) + ".BIN");
    std::ofstream f(work / "src" / rel, std::ios::binary);
    for (std::size_t k = 0; k < size; ++k) f.put(static_cast<char>(rng()));
    total += size;
    names.push_back(rel);
  }
  if (!run({"mcopy", "-s", "-i", image, (work / "src" / "DATA").string(), "::"})) return 1;
  for (const std::string& n : names) {
    if (n.rfind("DATA/", 0) == 0) continue;
    if (!run({"mcopy", "-i", image, (work / "src" / n).string(), "::" + n})) return 1;
  }

  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<char> buffer(32768);
  for (int round = 0; round < kRounds; ++round) {
    fs::path mine = work / "ours";
    fs::path peer = work / "mcopy";
    fs::remove_all(mine);
    fs::remove_all(peer);
    fs::create_directories(mine);
    fs::create_directories(peer);

    auto start = std::chrono::steady_clock::now();
    dos::reset();
    if (!dos::configure_drives("A=" + image + ";C=" + mine.string()) || !extract("", buffer)) {
      std::fprintf(stderr, "bench-image-read: our extraction failed (DOS error %d)\n",
                   dos::last_error());
      return 1;
    }
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    start = std::chrono::steady_clock::now();
    if (!run({"mcopy", "-s", "-n", "-i", image, "::", peer.string()})) return 1;
    theirs.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Both sides must have extracted the same bytes.
  for (const std::string& n : names) {
    std::ifstream a(work / "ours" / n, std::ios::binary);
    std::ifstream b(work / "mcopy" / n, std::ios::binary);
    std::string x((std::istreambuf_iterator<char>(a)), {});
    std::string y((std::istreambuf_iterator<char>(b)), {});
    if (x != y || x.empty() != fs::is_empty(work / "src" / n)) {
      std::fprintf(stderr, "bench-image-read: %s differs\n", n.c_str());
      return 1;
    }
  }
  std::printf("files %zu, bytes %zu, rounds %d\n", names.size(), total, kRounds);
  std::printf("ours  median %.3f ms\nmcopy median %.3f ms\n", median(ours) * 1e3,
              median(theirs) * 1e3);
  std::printf("RATIO image-read %.2f\n", median(theirs) / median(ours));
  fs::remove_all(work);
  return 0;
}
