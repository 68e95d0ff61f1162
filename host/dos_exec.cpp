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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos.h"
#include "host/dos_internal.h"
#include "host/frontend.h"
#include "host/keyboard.h"

extern char** environ;

namespace host::dos {
namespace detail {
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
  if (!resolve(format_path(dir), false, r) || !r.exists || !r.is_dir) return 0;
  std::string root = drive_root_real(dir.drive);
  Listing listing = list_directory(r.host, root);
  const std::vector<DirEntry>& entries = *listing;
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
    for (const DirEntry& e : entries) {
      if (e.dos_name != c) continue;
      std::string h = r.host + "/" + e.host_name;
      if (is_executable(h)) {
        host_out = h;
        return 1;
      }
      struct stat st {};
      if (::stat(h.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unrunnable = true;
    }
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

// One request line from a child: "CRITICAL <drive> <code> <flags>".
void answer_critical(int fd, const std::string& line) {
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

}  // namespace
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
  std::size_t nul = tail.find('\0');
  if (nul != std::string_view::npos) tail = tail.substr(0, nul);

  // The child's place in the DOS world.
  detail::State& s = state();
  std::string dos_cwd =
      std::string(1, static_cast<char>('A' + s.current)) + ":\\" + s.drives[s.current].cwd;
  std::string host_cwd;
  if (drive_ready(s.current)) {
    detail::Resolved r;
    if (detail::resolve(dos_cwd, false, r) && r.exists && r.is_dir) host_cwd = r.host;
  }

  std::vector<std::string> args;
  args.push_back(path);
  for (auto& a : detail::split_blanks(tail)) args.push_back(std::move(a));

  // The child joins this DOS world (drives, directory, disk changer,
  // critical errors) but not the front end: it draws nowhere, and the key
  // script and snapshot are the parent's alone.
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

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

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
  int child_out = detail::dup_high(out[1]);
  int child_in = detail::dup_high(in[1]);
  int child_crit = detail::dup_high(crit[1]);
  int out_r = out[0];
  int in_w = in[0];
  int crit_p = crit[0];
  ::fcntl(out_r, F_SETFL, ::fcntl(out_r, F_GETFL) | O_NONBLOCK);
  ::fcntl(crit_p, F_SETFL, ::fcntl(crit_p, F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, child_in, 0);
  posix_spawn_file_actions_adddup2(&fa, child_out, 1);
  posix_spawn_file_actions_adddup2(&fa, child_out, 2);
  posix_spawn_file_actions_adddup2(&fa, child_crit, 3);
  if (!host_cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, host_cwd.c_str());
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(child_out);
  ::close(child_in);
  ::close(child_crit);
  if (rc != 0) {
    ::close(out_r);
    ::close(in_w);
    ::close(crit_p);
    return fail(rc == ENOEXEC  ? kBadFormat
                : rc == ENOMEM ? kNotEnoughMemory
                : rc == ENOENT ? kFileNotFound
                               : kAccessDenied);
  }

  bool out_open = true;
  bool crit_open = true;
  bool exited = false;
  int status = 0;
  std::string crit_line;
  host::Micros last_present = 0;
  unsigned char buf[4096];
  while (true) {
    // Exit is noticed before the pipe is read, so everything the child wrote
    // is in the pipe by then.
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    pollfd fds[2];
    nfds_t n = 0;
    if (out_open) fds[n++] = pollfd{out_r, POLLIN, 0};
    if (crit_open) fds[n++] = pollfd{crit_p, POLLIN, 0};
    if (n > 0) ::poll(fds, n, exited ? 0 : static_cast<int>(detail::kPollMicros / 1000));
    bool got_output = false;
    if (out_open) {
      ssize_t r = ::read(out_r, buf, sizeof buf);
      if (r > 0) {
        got_output = true;
        for (ssize_t i = 0; i < r; ++i) console_out(buf[i]);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        out_open = false;
      }
    }
    if (crit_open) {
      char c = 0;
      while (true) {
        ssize_t r = ::read(crit_p, &c, 1);
        if (r == 1) {
          if (c == '\n') {
            detail::answer_critical(crit_p, crit_line);
            crit_line.clear();
          } else if (crit_line.size() < 128) {
            crit_line += c;
          }
          continue;
        }
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) crit_open = false;
        break;
      }
    }
    // Keep the front end going. On the virtual clock, time moves on with the
    // waiting, so scripted input meant for the child arrives.
    // While the child streams output the screen is drawn at most every
    // kPresentMicros: a copier writing hundreds of lines a second would
    // otherwise have the whole screen compared after every line.
    if (host::clock().is_virtual()) {
      host::wait_input_until(host::clock().now() + detail::kPollMicros);
    } else if (got_output && host::clock().now() - last_present < detail::kPresentMicros) {
      host::frontend().pump(host::clock().now());
    } else {
      host::poll();
      last_present = host::clock().now();
    }
    // The front end was pumped just above: look at the queue without another poll.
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
      ::send(in_w, bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (exited && (!out_open || !got_output)) break;
  }
  ::close(out_r);
  ::close(in_w);
  ::close(crit_p);

  int type = 0;
  if (WIFEXITED(status)) {
    exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code = (128 + WTERMSIG(status)) & 0xFF;
    type = 1;
  }
  s.last_exit = (type << 8) | exit_code;
  return true;
}

int last_exit_code() {
  return state().last_exit;
}

}  // namespace host::dos
