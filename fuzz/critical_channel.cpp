// libFuzzer target: the critical-error channel between a program and the
// program it started (HOSTDOS_CRITICAL_FD). The input is cut in two at its
// first 0xFF byte (all of it goes to both sides when there is none):
//
//  - the parent's side: a real child (this program, copied into drive C:
//    as CHILD.EXE and started through exec) writes the first part to the
//    channel as its requests; every request the parent takes must name a
//    drive, a code and flags in range before it reaches the hook;
//  - the child's side: the second part is what a parent answers, read by
//    raise_critical_error on a socket pair standing in for the channel;
//    every answer must be one of the four, and one the flags allow.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/check.h"
#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "tests/host/headless_machine.h"

namespace {

using fuzz::check;

constexpr char kChildTail[] = "CRITICAL-CHANNEL-CHILD";
constexpr char kRequests[] = "REQUESTS.BIN";
constexpr int kChannelFd = 200;  // the child's side of the stand-in channel

// Started as CHILD.EXE: writes the requests file to the channel and ends
// before anything else of the program (or of the fuzzer) runs.
__attribute__((constructor)) void run_as_child() {
  const char* tail = std::getenv("HOSTDOS_CMDTAIL");
  const char* fd = std::getenv("HOSTDOS_CRITICAL_FD");
  if (tail == nullptr || fd == nullptr || std::strcmp(tail, kChildTail) != 0) return;
  const int channel = std::atoi(fd);
  const int in = ::open(kRequests, O_RDONLY);
  char buffer[4096];
  ssize_t n = 0;
  while (in >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0) {
    if (::send(channel, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
  }
  ::_exit(0);
}

std::string scratch;
int g_requests = 0;

host::dos::CriticalAnswer parent_hook(const host::dos::CriticalError& e) {
  check(e.drive >= 0 && e.drive < host::dos::kDriveCount);
  check(e.code >= 0 && e.code < 256);
  ++g_requests;
  return static_cast<host::dos::CriticalAnswer>((e.code + e.flags) & 3);
}

bool power_on() {
  host_test::power_on_headless();
  scratch = (std::filesystem::temp_directory_path() /
             ("fuzz_critical_channel_" + std::to_string(::getpid())))
                .string();
  std::filesystem::create_directories(scratch);
  std::filesystem::copy_file("/proc/self/exe", scratch + "/CHILD.EXE",
                             std::filesystem::copy_options::overwrite_existing);
  // The child's side: this process is a child whose parent is the socket
  // pair's other end.
  ::setenv("HOSTDOS_CRITICAL_FD", std::to_string(kChannelFd).c_str(), 1);
  ::setenv("HOSTDOS_DRIVES", ("C=" + scratch).c_str(), 1);
  host::dos::configure_from_environment();
  ::unsetenv("HOSTDOS_CRITICAL_FD");
  host::dos::set_dos_path("");
  return true;
}

void parent_side(const std::uint8_t* data, std::size_t size) {
  std::ofstream(scratch + "/" + kRequests, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto old = host::dos::set_critical_error_hook(parent_hook);
  g_requests = 0;
  int exit_code = -1;
  check(host::dos::exec("CHILD.EXE", kChildTail, exit_code));
  check(exit_code == 0);
  // A request is a line: never more of them than line ends sent.
  check(g_requests <= static_cast<int>(std::count(data, data + size, '\n')));
  host::dos::set_critical_error_hook(old);
}

void child_side(const std::uint8_t* data, std::size_t size) {
  int pair[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  check(::dup2(pair[0], kChannelFd) == kChannelFd);
  ::close(pair[0]);
  // The parent's answers, then the end of the channel.
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t w = ::send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (w <= 0) break;
    sent += static_cast<std::size_t>(w);
  }
  ::shutdown(pair[1], SHUT_WR);
  const auto old = host::dos::set_critical_error_hook(nullptr);
  for (int i = 0; i < 64; ++i) {
    host::dos::CriticalError e;
    e.drive = i % host::dos::kDriveCount;
    e.code = i % 16;
    e.flags = static_cast<std::uint8_t>(i * 37);
    const host::dos::CriticalAnswer a = host::dos::raise_critical_error(e);
    const int v = static_cast<int>(a);
    check(v >= 0 && v <= 3);
    const std::uint8_t allowed[] = {host::dos::kCriticalIgnoreAllowed,
                                    host::dos::kCriticalRetryAllowed, 0xFF,
                                    host::dos::kCriticalFailAllowed};
    check(a == host::dos::CriticalAnswer::kFail || a == host::dos::CriticalAnswer::kAbort ||
          (e.flags & allowed[v]) != 0);
  }
  host::dos::set_critical_error_hook(old);
  ::close(pair[1]);
  ::close(kChannelFd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = power_on();
  (void)ready;
  const std::uint8_t* split = std::find(data, data + size, 0xFF);
  if (split == data + size) {
    parent_side(data, size);
    child_side(data, size);
  } else {
    parent_side(data, static_cast<std::size_t>(split - data));
    child_side(split + 1, static_cast<std::size_t>(data + size - split - 1));
  }
  return 0;
}
