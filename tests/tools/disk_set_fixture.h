// Disk sets made by the real mkdisks from small trees the tests write, and
// the real riverer run on them the way the installer runs it: a child
// process with the DOS world in its environment (a disk changer on A:, the
// target drive C:), its console read line by line (lines end at CR), keys
// written to its input, and its critical errors answered on the channel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "host/disk_state.h"
#include "tests/tools/tool_run_fixture.h"
#include "tools/diskset/diskset.h"

extern char** environ;

// One run of the copier, seen from its parent.
class CopierSession {
 public:
  struct Result {
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
    std::vector<std::string> lines;
    std::vector<std::string> critical;  // the requests, "CRITICAL d c f"
  };
  // Called for every console line (the session may send keys or kill), and
  // for every critical-error request (returns the answer, 0-3).
  using LineHook = std::function<void(CopierSession&, const std::string&)>;
  using CriticalHook = std::function<int(CopierSession&, const std::string&)>;

  CopierSession(const std::string& program, const std::vector<std::string>& env,
                const std::string& tail) {
    std::vector<std::string> args{program};
    std::string word;
    for (char c : tail + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        args.push_back(word);
        word.clear();
      }
    }
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      if (std::string_view(*e).substr(0, 8) != "HOSTDOS_") envs.emplace_back(*e);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    envs.push_back("HOSTDOS_CMDTAIL=" + tail);
    envs.push_back("HOSTDOS_CRITICAL_FD=3");
    envs.push_back("HOSTDOS_VIDEO=none");
    int out[2], in[2], crit[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, crit), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[1], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_adddup2(&fa, crit[1], 3);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(in[1]);
    ::close(crit[1]);
    out_ = out[0];
    in_ = in[0];
    crit_ = crit[0];
  }
  ~CopierSession() {
    for (int fd : {out_, in_, crit_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void send_keys(std::string_view bytes) {
    if (in_ >= 0) ::send(in_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    killed_ = true;
  }

  // A copier silent this long is stuck (waiting for a key nobody sends): it
  // is killed and the test fails instead of hanging.
  static constexpr int kSilenceLimitMs = 60000;

  Result run(const LineHook& on_line, const CriticalHook& on_critical) {
    Result r;
    std::string line;
    std::string request;
    bool out_open = true;
    bool crit_open = true;
    while (out_open || crit_open) {
      pollfd fds[2] = {{out_open ? out_ : -1, POLLIN, 0}, {crit_open ? crit_ : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 2, kSilenceLimitMs);
      if (ready < 0 && errno != EINTR) break;
      if (ready == 0 && !killed_) {
        ADD_FAILURE() << "the copier said nothing for a minute; last line: "
                      << (r.lines.empty() ? "" : r.lines.back());
        kill();
      }
      char buf[4096];
      if (out_open && fds[0].revents) {
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) out_open = false;
        for (ssize_t i = 0; i < n; ++i) {
          if (buf[i] == '\n') continue;
          if (buf[i] != '\r') {
            line += buf[i];
            continue;
          }
          r.lines.push_back(line);
          if (!killed_ && on_line) on_line(*this, line);
          line.clear();
        }
      }
      if (crit_open && fds[1].revents) {
        const ssize_t n = ::read(crit_, buf, sizeof buf);
        if (n <= 0) crit_open = false;
        for (ssize_t i = 0; i < n; ++i) {
          if (buf[i] != '\n') {
            request += buf[i];
            continue;
          }
          if (request.rfind("INPUT ", 0) == 0) {
            // The copier waits for a key: this parent's keys come from the
            // line hook, and the notice wants no answer.
            request.clear();
            continue;
          }
          r.critical.push_back(request);
          const int answer = on_critical && !killed_ ? on_critical(*this, request) : 3;
          const char reply[2] = {static_cast<char>('0' + answer), '\n'};
          ::send(crit_, reply, 2, MSG_NOSIGNAL);
          request.clear();
        }
      }
    }
    if (!line.empty()) r.lines.push_back(line);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  int crit_ = -1;
  bool killed_ = false;
};

// A file of a source tree: its path below the tree, its bytes, its time.
struct TreeFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::time_t mtime = 0;
};

class DiskSetTest : public ToolRunTest {
 protected:
  void SetUp() override {
    ToolRunTest::SetUp();
    for (const char* d : {"src", "prog", "c"}) std::filesystem::create_directories(dir_ / d);
    // Stand-ins for the programs disk 1 carries; the tests run the build's riverer.
    for (const char* p : {"riverer", "install", "update"}) {
      std::ofstream(dir_ / "prog" / p) << p << " stand-in\n";
    }
    set_disk(0);
  }

  static std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  }

  static Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }
  // Text-like bytes that implode well.
  static Bytes text_bytes(std::size_t n, unsigned seed) {
    static const char* const kWords[] = {"lap ",   "car ",  "track ", "pit ",
                                         "turbo ", "gear ", "\r\n"};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
      const std::string_view w = kWords[rng() % std::size(kWords)];
      b.insert(b.end(), w.begin(), w.end());
    }
    b.resize(n);
    return b;
  }

  void write_tree(const std::vector<TreeFile>& files, const std::string& root = "src") {
    for (const TreeFile& f : files) {
      const std::filesystem::path p = dir_ / root / f.path;
      std::filesystem::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.bytes.data()),
                 static_cast<std::streamsize>(f.bytes.size()));
      const timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
  }

  // Runs mkdisks on src into out with the stand-in programs; returns its status.
  int make_disks(const std::string& options, const std::string& out = "out") {
    return run("mkdisks",
               "--programs " + path("prog") + " " + options + " " + path("src") + " " + path(out));
  }

  std::vector<std::string> disks(const std::string& out = "out") const {
    std::vector<std::string> r;
    for (int d = 1; std::filesystem::exists(dir_ / out / ("DISK" + std::to_string(d))); ++d) {
      r.push_back((dir_ / out / ("DISK" + std::to_string(d))).string());
    }
    return r;
  }

  // Moves the changer of drive A: to `position` (0 = disk 1), as the
  // installer's F12 does: the shared state file, rewritten whole.
  void set_disk(int position) {
    ASSERT_TRUE(host::disk_state::write(state_file(), {{0, position}}));
  }

  // The disk-changer state file, made as the parent program makes it (this
  // test is its owner process).
  const std::string& state_file() const {
    if (state_file_.empty()) {
      std::string why;
      state_file_ = host::disk_state::create(dir_.string(), {{0, 0}}, why);
      EXPECT_FALSE(state_file_.empty()) << why;
    }
    return state_file_;
  }
  mutable std::string state_file_;

  std::vector<std::string> copier_env(const std::string& out = "out") const {
    std::string changer;
    for (const std::string& d : disks(out)) changer += (changer.empty() ? "" : "|") + d;
    return {"HOSTDOS_DRIVES=A=" + changer + ";C=" + path("c"), "HOSTDOS_DISKSTATE=" + state_file(),
            "HOSTDOS_CWD=C:\\"};
  }

  // The usual parent: at a disk prompt it inserts the disk asked for and
  // presses Enter.
  static CopierSession::LineHook changer_hook(DiskSetTest* t) {
    return [t](CopierSession& s, const std::string& line) {
      int disk = 0;
      if (std::sscanf(line.c_str(), "Please insert disk %d", &disk) == 1) {
        t->set_disk(disk - 1);
        s.send_keys("\r");
      }
    };
  }

  CopierSession::Result copy(const std::string& tail, const CopierSession::LineHook& on_line,
                             const CopierSession::CriticalHook& on_critical = nullptr) {
    CopierSession s(std::string(KIT_BIN_DIR) + "/riverer", copier_env(), tail);
    return s.run(on_line, on_critical);
  }
  CopierSession::Result copy(const std::string& tail) { return copy(tail, changer_hook(this)); }

  // Every regular file below a host directory, by relative path.
  static std::map<std::string, std::filesystem::path> files_below(
      const std::filesystem::path& root) {
    std::map<std::string, std::filesystem::path> r;
    if (!std::filesystem::exists(root)) return r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) r[e.path().lexically_relative(root).string()] = e.path();
    }
    return r;
  }

  static std::time_t mtime_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
  }

  // The target holds exactly `expected` (paths in upper case as DOS makes
  // them), byte for byte, each dated with its source time to two seconds.
  void expect_installed(const std::vector<TreeFile>& expected,
                        const std::filesystem::path& target) {
    std::map<std::string, std::filesystem::path> found = files_below(target);
    for (const TreeFile& f : expected) {
      const std::string name = diskset::upper(f.path);
      const auto it = found.find(name);
      if (it == found.end()) {
        ADD_FAILURE() << name << " not installed";
        continue;
      }
      EXPECT_TRUE(read_file(it->second.string()) == f.bytes) << name << " differs";
      EXPECT_EQ(mtime_of(it->second), f.mtime - f.mtime % 2) << name << " dated wrong";
      found.erase(it);
    }
    for (const auto& [name, p] : found) ADD_FAILURE() << "unexpected " << name;
  }

  // Files standing under their final names in the target are whole copies
  // of their sources (temporaries may stand beside them).
  void expect_only_whole_files(const std::vector<TreeFile>& source,
                               const std::filesystem::path& target) {
    std::map<std::string, const TreeFile*> by_name;
    for (const TreeFile& f : source) by_name[diskset::upper(f.path)] = &f;
    for (const auto& [name, p] : files_below(target)) {
      if (diskset::is_temp_name(p.filename().string())) continue;
      const auto it = by_name.find(name);
      ASSERT_NE(it, by_name.end()) << "unexpected " << name;
      EXPECT_TRUE(read_file(p.string()) == it->second->bytes) << name << " stands incomplete";
    }
  }
};

inline bool starts_with(const std::string& s, std::string_view prefix) {
  return s.rfind(prefix, 0) == 0;
}
