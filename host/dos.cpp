// The DOS world: shared state, error codes, the console-output and
// critical-error hooks, start-up configuration and reset.
#include "host/dos.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dos_disk.h"
#include "host/dos_internal.h"
#include "host/settings.h"

namespace host::dos {
namespace detail {

State& state() {
  static State s;
  return s;
}

int dos_error_of_errno(int err, bool path_missing_is_3) {
  switch (err) {
    case ENOENT:
      return path_missing_is_3 ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EROFS:
      return kWriteProtect;
    case ENAMETOOLONG:
      return kPathNotFound;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EIO:
      return kGeneralFailure;
    default:
      return kAccessDenied;
  }
}

namespace {

// Asks the parent (through the critical-error channel) for an answer.
CriticalAnswer ask_parent(const CriticalError& error) {
  State& s = state();
  char line[64];
  int n = std::snprintf(line, sizeof line, "CRITICAL %d %d %d\n", error.drive, error.code,
                        static_cast<int>(error.flags));
  const char* p = line;
  while (n > 0) {
    ssize_t w = ::send(s.critical_fd, p, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return CriticalAnswer::kFail;
    p += w;
    n -= static_cast<int>(w);
  }
  std::string answer;
  char c = 0;
  while (true) {
    ssize_t r = ::read(s.critical_fd, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return CriticalAnswer::kFail;
    if (c == '\n') break;
    if (answer.size() < 8) answer += c;
  }
  if (answer.size() != 1 || answer[0] < '0' || answer[0] > '3') return CriticalAnswer::kFail;
  return static_cast<CriticalAnswer>(answer[0] - '0');
}

bool answer_allowed(CriticalAnswer a, std::uint8_t flags) {
  switch (a) {
    case CriticalAnswer::kIgnore:
      return (flags & kCriticalIgnoreAllowed) != 0;
    case CriticalAnswer::kRetry:
      return (flags & kCriticalRetryAllowed) != 0;
    case CriticalAnswer::kFail:
      return (flags & kCriticalFailAllowed) != 0;
    case CriticalAnswer::kAbort:
      return true;
  }
  return false;
}

[[noreturn]] void abort_program() {
  if (state().abort_handler) state().abort_handler();
  std::exit(kCriticalAbortExitCode);
}

}  // namespace

int dos_error_after_retries(int err, bool writing, int other) {
  if (err == EROFS) return kWriteProtect;
  if (err == EIO) return writing ? kWriteFault : kReadFault;
  return other;
}

bool critical_retry(int drive, int code, bool writing) {
  CriticalError e;
  e.drive = drive;
  e.code = code;
  e.flags = static_cast<std::uint8_t>(kCriticalFailAllowed | kCriticalRetryAllowed |
                                      kCriticalIgnoreAllowed | (writing ? kCriticalWrite : 0));
  CriticalAnswer a = raise_critical_error(e);
  if (a == CriticalAnswer::kRetry) return true;
  if (a == CriticalAnswer::kAbort) abort_program();
  return false;
}

}  // namespace detail

using detail::state;

int last_error() {
  return state().error;
}
void set_last_error(int error) {
  state().error = error;
}

ConsoleOutputHook set_console_output_hook(ConsoleOutputHook hook) {
  ConsoleOutputHook old = state().console_hook;
  state().console_hook = hook;
  return old;
}
ConsoleOutputHook console_output_hook() {
  return state().console_hook;
}

void console_out(std::uint8_t c) {
  if (state().console_hook) {
    state().console_hook(c);
    return;
  }
  while (::write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

void console_write(std::string_view text) {
  if (state().console_hook) {
    for (char c : text) state().console_hook(static_cast<std::uint8_t>(c));
    return;
  }
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

CriticalErrorHook set_critical_error_hook(CriticalErrorHook hook) {
  CriticalErrorHook old = state().critical_hook;
  state().critical_hook = hook;
  return old;
}
CriticalErrorHook critical_error_hook() {
  return state().critical_hook;
}

CriticalAnswer raise_critical_error(const CriticalError& error) {
  detail::State& s = state();
  CriticalAnswer a = CriticalAnswer::kFail;
  if (s.critical_hook) {
    a = s.critical_hook(error);
  } else if (s.critical_fd >= 0) {
    a = detail::ask_parent(error);
  } else {
    return CriticalAnswer::kFail;
  }
  if (!detail::answer_allowed(a, error.flags)) a = CriticalAnswer::kFail;
  return a;
}

AbortHandler set_abort_handler(AbortHandler handler) {
  AbortHandler old = state().abort_handler;
  state().abort_handler = handler;
  return old;
}

namespace {

// Makes `p` the current drive and directory.
void place(const detail::DosPath& p) {
  detail::State& s = state();
  s.current = p.drive;
  std::string dir;
  for (const auto& part : p.parts) {
    if (!dir.empty()) dir += '\\';
    dir += part;
  }
  s.drives[p.drive].cwd = dir;
}

// Is `p` a directory a program can start in? Only a folder drive that is
// ready is looked at: an image or an empty drive is not asked for a disk
// before the program runs.
bool directory_at_start(const detail::DosPath& p) {
  if (!drive_ready(p.drive) || drive_is_image(p.drive)) return true;
  const int saved = state().error;
  detail::Resolved r;
  const bool ok = detail::resolve_path(p, false, r) && r.exists && r.is_dir &&
                  detail::format_path(p).size() - 3 <= kMaxDirectoryChars && r.disk->enterable(r);
  state().error = saved;
  return ok;
}

}  // namespace

bool configure_from_environment() {
  const settings::Settings& set = settings::load();
  if (!set.fatal.empty()) {
    // Running on some other drive than the one asked for could write
    // where nobody meant to: this setting has no fallback.
    std::fprintf(stderr, "%s\n", set.fatal.c_str());
    std::exit(kBadDriveMapExitCode);
  }
  detail::State& s = state();
  s.critical_fd = set.critical_fd;
  if (!set.disk_state.empty()) {
    s.state_file = set.disk_state;
    s.own_state_file = false;
  }
  if (set.drives) {
    configure_drives(*set.drives);
  } else {
    char buf[4096];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    configure_drives("C=" + cwd);
  }
  detail::sync_disk_state();

  for (int d = 0; d < kDriveCount; ++d) set_simulated_free(d, set.free_space[d]);
  configure_memory(set.memory, set.upper_memory);
  if (set.dos_path) set_dos_path(*set.dos_path);

  // The start-up place: HOSTDOS_CWD, else the host working directory.
  bool ok = !set.rejected;
  bool placed = false;
  if (!set.cwd.empty()) {
    detail::DosPath p;
    if (detail::parse_path(set.cwd, false, p) && drive_valid(p.drive)) {
      if (!directory_at_start(p)) {
        std::string root = "the root of ";
        root += static_cast<char>('A' + p.drive);
        root += ':';
        settings::report(settings::warning_line("HOSTDOS_CWD", set.cwd, "no such directory",
                                                "starting at " + root));
        p.parts.clear();
        ok = false;
      }
      place(p);
      placed = true;
    } else {
      settings::report(settings::warning_line("HOSTDOS_CWD", set.cwd, "not a DOS directory",
                                              "using the working directory"));
      ok = false;
    }
  }
  if (!placed) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) {
      if (auto d = dos_path_of_host(buf)) {
        detail::DosPath p;
        if (detail::parse_path(*d, false, p)) place(p);
      }
    }
  }
  return ok;
}

void reset() {
  detail::reset_files();
  detail::remove_own_state_file();
  detail::State& s = state();
  for (auto& d : s.drives) d = detail::Drive{};
  s.current = 2;
  s.error = 0;
  s.console_hook = nullptr;
  s.critical_hook = nullptr;
  s.abort_handler = nullptr;
  for (long long& f : s.simulated_free) f = -1;
  s.dos_path_set = false;
  s.dos_path.clear();
  s.state_file.clear();
  s.own_state_file = false;
  s.critical_fd = -1;
  s.last_exit = 0;
  detail::reset_memory();
  detail::clear_listing_cache();
}

}  // namespace host::dos
