// Program execution: finding a host executable by the DOS rules, running it
// with the DOS world passed on, feeding its console output to the console
// output hook, its critical errors to the critical-error hook and the keys
// nobody took to its input. No host shell is ever involved.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos.h"
#include "host/dos_disk.h"
#include "host/dos_internal.h"
#include "host/frontend.h"
#include "host/keyboard.h"

extern char** environ;

namespace host::dos {
namespace detail {

// A child about to start: its host program, host directory, arguments and
// environment.
struct ChildStart {
  std::string path;
  std::string host_cwd;  // empty: the parent's
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// The parent's ends of the channels to a running child: its console output,
// its input and its critical-error requests. -1 when closed.
struct Channels {
  int out = -1;
  int in = -1;
  int crit = -1;
  void close_all();
};

// The steps of exec, in order.
ChildStart child_start(const std::string& path, std::string_view tail);
bool spawn_child(const ChildStart& start, Channels& channels, pid_t& pid);
// Runs the child's side of the machine until it has ended and its output is
// read; gives the wait status.
int watch_child(pid_t pid, const Channels& channels);
// Keeps the exit for last_exit_code(); gives the exit code.
int record_exit(int status);

namespace {

constexpr host::Micros kPollMicros = 10000;     // how long one look at the child waits
constexpr host::Micros kPresentMicros = 20000;  // screen updates while output streams

bool is_executable(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// Looks for `base` in one DOS directory. 1 found, 0 not there, -1 found but
// not something the host can run.
int find_in_directory(const DosPath& dir, const std::string& base, std::string& host_out) {
  Resolved r;
  if (!resolve_path(dir, false, r) || !r.exists || !r.is_dir || !r.disk->holds_programs()) return 0;
  std::vector<std::string> candidates;
  std::size_t dot = base.find('.');
  if (dot == std::string::npos) {
    candidates = {base + ".COM", base + ".EXE", base};
  } else {
    candidates = {base};
    std::string ext = base.substr(dot + 1);
    if (ext == "EXE" || ext == "COM") candidates.push_back(base.substr(0, dot));
  }
  bool unrunnable = false;
  for (const std::string& c : candidates) {
    DosPath name = dir;
    name.parts.push_back(c);
    Resolved file;
    std::string h;
    if (!resolve_path(name, false, file) || !file.exists || file.is_dir ||
        !file.disk->host_path(file, h))
      continue;
    if (is_executable(h)) {
      host_out = h;
      return 1;
    }
    struct stat st {};
    if (::stat(h.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unrunnable = true;
  }
  return unrunnable ? -1 : 0;
}

std::vector<std::string> split_blanks(std::string_view s) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > b) r.emplace_back(s.substr(b, i - b));
  }
  return r;
}

bool send_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// One request line from a child: "CRITICAL <drive> <code> <flags>", or
// "INPUT <bytes>": the child waits for a key after reading that many bytes
// of its input (it is not answered).
void answer_critical(int fd, const std::string& line, std::uint64_t keys_sent,
                     bool& child_waits_for_key) {
  unsigned long long read_so_far = 0;
  if (std::sscanf(line.c_str(), "INPUT %llu", &read_so_far) == 1) {
    // Keys sent that the child has not read yet are what it will get.
    if (read_so_far >= keys_sent) child_waits_for_key = true;
    return;
  }
  int drive = 0;
  int code = 0;
  int flags = 0;
  CriticalAnswer a = CriticalAnswer::kFail;
  if (std::sscanf(line.c_str(), "CRITICAL %d %d %d", &drive, &code, &flags) == 3 && drive >= 0 &&
      drive < kDriveCount && code >= 0 && code < 256 && flags >= 0 && flags < 256) {
    CriticalError e;
    e.drive = drive;
    e.code = code;
    e.flags = static_cast<std::uint8_t>(flags);
    a = raise_critical_error(e);
  }
  char out[4] = {static_cast<char>('0' + static_cast<int>(a)), '\n', 0, 0};
  send_all(fd, out, 2);
}

int dup_high(int fd) {
  int r = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return r;
}

// The environment a child starts with: the parent's, less our own settings,
// plus the DOS world it joins (drives, directory, disk changer, critical
// errors) but not the front end: it draws nowhere, and the key script and
// snapshot are the parent's alone.
std::vector<std::string> child_environment(const std::string& dos_cwd, std::string_view tail) {
  const State& s = state();
  std::vector<std::string> env;
  static constexpr std::string_view kOurs[] = {
      "HOSTDOS_DRIVES=",      "HOSTDOS_CWD=",     "HOSTDOS_DISKSTATE=",
      "HOSTDOS_CRITICAL_FD=", "HOSTDOS_CMDTAIL=", "HOSTDOS_VIDEO=",
      "HOSTDOS_PATH=",        "HOSTDOS_KEYS=",    "HOSTDOS_SNAPSHOT="};
  for (char** e = environ; e && *e; ++e) {
    std::string_view v = *e;
    bool ours = false;
    for (auto k : kOurs) ours = ours || v.substr(0, k.size()) == k;
    if (!ours) env.emplace_back(v);
  }
  env.push_back("HOSTDOS_DRIVES=" + drive_map_text());
  env.push_back("HOSTDOS_CWD=" + dos_cwd);
  if (!s.state_file.empty()) env.push_back("HOSTDOS_DISKSTATE=" + s.state_file);
  env.push_back("HOSTDOS_CRITICAL_FD=3");
  env.push_back("HOSTDOS_CMDTAIL=" + std::string(tail));
  env.push_back("HOSTDOS_VIDEO=none");
  env.push_back("HOSTDOS_PATH=" + dos_path());
  return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> r;
  r.reserve(strings.size() + 1);
  for (auto& str : strings) r.push_back(str.data());
  r.push_back(nullptr);
  return r;
}

// Reads what the child wrote to its console and hands it to the console
// output hook. False when nothing came.
bool drain_output(int fd, bool& open) {
  unsigned char buf[4096];
  ssize_t r = ::read(fd, buf, sizeof buf);
  if (r > 0) {
    for (ssize_t i = 0; i < r; ++i) console_out(buf[i]);
    return true;
  }
  if (r == 0 || (errno != EAGAIN && errno != EINTR)) open = false;
  return false;
}

// Answers every complete request line the child has sent on the critical
// channel; a line too long to be a request is cut.
void drain_critical(int fd, bool& open, std::string& line, std::uint64_t keys_sent,
                    bool& child_waits_for_key) {
  char c = 0;
  while (true) {
    ssize_t r = ::read(fd, &c, 1);
    if (r == 1) {
      if (c == '\n') {
        answer_critical(fd, line, keys_sent, child_waits_for_key);
        line.clear();
      } else if (line.size() < 128) {
        line += c;
      }
      continue;
    }
    if (r == 0 || (errno != EAGAIN && errno != EINTR)) open = false;
    return;
  }
}

// Hands the keys in the BIOS buffer to the child's input, as DOS would have
// let the child read them: the character, or 00h and the scan code. Gives
// the number of bytes sent.
std::uint64_t forward_keys(int fd) {
  std::uint64_t sent = 0;
  while (host::keyboard::peek_key() != 0) {
    host::keyboard::KeyWord k = host::keyboard::read_key();
    unsigned char bytes[2];
    std::size_t len = 0;
    unsigned char ch = static_cast<unsigned char>(k & 0xFF);
    if (ch != 0 && ch != 0xE0) {
      bytes[len++] = ch;
    } else {
      bytes[len++] = 0;
      bytes[len++] = static_cast<unsigned char>(k >> 8);
    }
    const ssize_t w = ::send(fd, bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) sent += static_cast<std::uint64_t>(w);
  }
  return sent;
}

}  // namespace

ChildStart child_start(const std::string& path, std::string_view tail) {
  const State& s = state();
  ChildStart start;
  start.path = path;
  const std::string dos_cwd =
      std::string(1, static_cast<char>('A' + s.current)) + ":\\" + s.drives[s.current].cwd;
  if (drive_ready(s.current)) {
    Resolved r;
    if (resolve(dos_cwd, false, r) && r.exists && r.is_dir) start.host_cwd = r.host;
  }
  start.args.push_back(path);
  for (auto& a : split_blanks(tail)) start.args.push_back(std::move(a));
  start.env = child_environment(dos_cwd, tail);
  return start;
}

void Channels::close_all() {
  for (int* fd : {&out, &in, &crit}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool spawn_child(const ChildStart& start, Channels& channels, pid_t& pid) {
  int out[2];
  int in[2];
  int crit[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return fail(kTooManyOpenFiles);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return fail(kTooManyOpenFiles);
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, crit) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    ::close(in[0]);
    ::close(in[1]);
    return fail(kTooManyOpenFiles);
  }
  const int child_out = dup_high(out[1]);
  const int child_in = dup_high(in[1]);
  const int child_crit = dup_high(crit[1]);
  channels.out = out[0];
  channels.in = in[0];
  channels.crit = crit[0];
  ::fcntl(channels.out, F_SETFL, ::fcntl(channels.out, F_GETFL) | O_NONBLOCK);
  ::fcntl(channels.crit, F_SETFL, ::fcntl(channels.crit, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> args = start.args;
  std::vector<std::string> env = start.env;
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, child_in, 0);
  posix_spawn_file_actions_adddup2(&fa, child_out, 1);
  posix_spawn_file_actions_adddup2(&fa, child_out, 2);
  posix_spawn_file_actions_adddup2(&fa, child_crit, 3);
  if (!start.host_cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, start.host_cwd.c_str());
  const int rc = ::posix_spawn(&pid, start.path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(child_out);
  ::close(child_in);
  ::close(child_crit);
  if (rc == 0) return true;
  channels.close_all();
  return fail(rc == ENOEXEC  ? kBadFormat
              : rc == ENOMEM ? kNotEnoughMemory
              : rc == ENOENT ? kFileNotFound
                             : kAccessDenied);
}

namespace {

// Has the child ended? Looks without collecting it: its exit is collected at
// the top of the loop, before the last of its output is read.
bool child_ended(pid_t pid, bool exited) {
  if (exited) return true;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

int watch_child(pid_t pid, const Channels& channels) {
  bool out_open = true;
  bool crit_open = true;
  bool exited = false;
  int status = 0;
  std::string crit_line;
  std::uint64_t keys_sent = 0;
  bool child_waits_for_key = false;
  host::Micros last_present = 0;
  auto real_before = std::chrono::steady_clock::now();
  while (true) {
    // Exit is noticed before the pipe is read, so everything the child wrote
    // is in the pipe by then.
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    pollfd fds[2];
    nfds_t n = 0;
    if (out_open) fds[n++] = pollfd{channels.out, POLLIN, 0};
    if (crit_open) fds[n++] = pollfd{channels.crit, POLLIN, 0};
    if (n > 0) ::poll(fds, n, exited ? 0 : static_cast<int>(kPollMicros / 1000));
    // The program's time is the child's: the virtual clock moves on by the
    // real time that passed, and nothing jumps.
    const auto real_now = std::chrono::steady_clock::now();
    host::pass_child_time(static_cast<host::Micros>(
        std::chrono::duration_cast<std::chrono::microseconds>(real_now - real_before).count()));
    real_before = real_now;
    const bool got_output = out_open && drain_output(channels.out, out_open);
    if (crit_open)
      drain_critical(channels.crit, crit_open, crit_line, keys_sent, child_waits_for_key);
    // Keep the front end going. A child waiting for a key waits for the
    // machine's input, as the program itself does at a key read. Otherwise,
    // while the child streams output the screen is drawn at most every
    // kPresentMicros: a copier writing hundreds of lines a second would
    // otherwise have the whole screen compared after every line.
    if (child_waits_for_key && !child_ended(pid, exited)) {
      host::wait_input_until(host::clock().now() + kPollMicros);
      last_present = host::clock().now();
    } else if (got_output && host::clock().now() - last_present < kPresentMicros) {
      host::frontend().pump_for_child();
    } else {
      host::poll_for_child();
      last_present = host::clock().now();
    }
    const std::uint64_t sent = forward_keys(channels.in);
    keys_sent += sent;
    if (sent > 0) child_waits_for_key = false;
    if (exited && (!out_open || !got_output)) return status;
  }
}

int record_exit(int status) {
  int exit_code = 0;
  int type = 0;
  if (WIFEXITED(status)) {
    exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code = (128 + WTERMSIG(status)) & 0xFF;
    type = 1;
  }
  state().last_exit = (type << 8) | exit_code;
  return exit_code;
}

void before_stdin_read() {
  const State& s = state();
  if (s.critical_fd < 0) return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) != 0) return;  // a key is there (or the end of the input)
  char line[48];
  const int n = std::snprintf(line, sizeof line, "INPUT %llu\n",
                              static_cast<unsigned long long>(s.stdin_bytes));
  send_all(s.critical_fd, line, static_cast<std::size_t>(n));
}

}  // namespace detail

using detail::fail;
using detail::state;

bool find_program(std::string_view name, std::string& host_path_out) {
  std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (name.empty()) return fail(kFileNotFound);
  detail::DosPath p;
  if (!detail::parse_path(name, false, p)) return false;
  if (p.parts.empty()) return fail(kFileNotFound);
  std::string base = p.parts.back();
  p.parts.pop_back();
  std::vector<detail::DosPath> dirs;
  if (name.find_first_of(":\\/") != std::string_view::npos) {
    dirs.push_back(p);
  } else {
    detail::DosPath cur;
    if (!detail::parse_path(".", false, cur)) return false;
    dirs.push_back(cur);
    std::string path = dos_path();
    std::string_view v = path;
    while (!v.empty()) {
      std::size_t semi = v.find(';');
      std::string_view entry = v.substr(0, semi);
      v = semi == std::string_view::npos ? std::string_view() : v.substr(semi + 1);
      detail::DosPath d;
      if (!entry.empty() && detail::parse_path(entry, false, d)) dirs.push_back(d);
    }
  }
  for (const detail::DosPath& d : dirs) {
    int r = detail::find_in_directory(d, base, host_path_out);
    if (r > 0) return true;
    if (r < 0) return fail(kBadFormat);
  }
  return fail(kFileNotFound);
}

bool exec(std::string_view program, std::string_view tail, int& exit_code) {
  exit_code = 0;
  std::string path;
  if (!find_program(program, path)) return false;
  return exec_host(path, tail, exit_code);
}

bool exec_host(const std::string& path, std::string_view tail, int& exit_code) {
  exit_code = 0;
  if (!detail::is_executable(path)) return fail(kFileNotFound);
  std::size_t nul = tail.find('\0');
  if (nul != std::string_view::npos) tail = tail.substr(0, nul);
  const detail::ChildStart start = detail::child_start(path, tail);
  detail::Channels channels;
  pid_t pid = 0;
  if (!detail::spawn_child(start, channels, pid)) return false;
  const int status = detail::watch_child(pid, channels);
  channels.close_all();
  exit_code = detail::record_exit(status);
  return true;
}

bool find_beside_self(std::initializer_list<std::string_view> names, std::string& host_path_out) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return fail(kFileNotFound);
  std::string dir(self, static_cast<std::size_t>(n));
  dir.resize(dir.rfind('/') + 1);
  for (std::string_view name : names) {
    const std::string candidate = dir + std::string(name);
    if (detail::is_executable(candidate)) {
      host_path_out = candidate;
      return true;
    }
  }
  return fail(kFileNotFound);
}

bool drive_is_image(int drive) {
  if (!drive_valid(drive)) return false;
  const std::shared_ptr<detail::Disk> disk = detail::current_disk(drive);
  return disk && !disk->holds_programs();
}

int last_exit_code() {
  return state().last_exit;
}

}  // namespace host::dos
