// A PulseAudio server of a test's (or a benchmark's) own, and a recorder of
// what it plays: the daemon runs in user mode with a fresh temporary runtime
// folder as its home, loads no configuration script (nothing that needs
// D-Bus or a sound card), only the native protocol on a socket in that
// folder and one null sink at 48000 Hz, 16-bit stereo, whose monitor the
// recorder reads. It ends when stop() ends it, or by itself after half a
// minute without clients should its owner die first.
//
// Programs that are to use it get client_environment(): the server's address
// and a cookie file in its folder, so that no client writes one into the
// user's home (and, for SDL, SDL_AUDIODRIVER=pulseaudio).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pulse_test {

inline constexpr const char* kSink = "kit_null";
inline constexpr int kRate = 48000;

// Names and values of environment variables.
using Environment = std::vector<std::pair<std::string, std::string>>;

inline bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to `ms` for process `pid` (not necessarily a child) to end.
inline bool wait_gone(pid_t pid, int ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool gone = ::poll(&p, 1, ms) == 1;
  ::close(fd);
  return gone;
}

class NullSinkServer {
 public:
  NullSinkServer() = default;
  NullSinkServer(const NullSinkServer&) = delete;
  NullSinkServer& operator=(const NullSinkServer&) = delete;
  ~NullSinkServer() { stop(); }

  // Starts the daemon; it takes clients when this returns true. False with
  // a reason (the daemon's log included) otherwise.
  bool start(std::string& why) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      why = "no temporary folder: " + std::string(std::strerror(errno));
      return false;
    }
    dir_ = pattern;
    const std::string log = dir_ + "/pulse.log";
    const std::string native =
        "module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1";
    const std::string sink =
        std::string("module-null-sink sink_name=") + kSink + " rate=48000 format=s16le channels=2";
    const pid_t child = ::fork();
    if (child < 0) {
      why = "fork: " + std::string(std::strerror(errno));
      return false;
    }
    if (child == 0) {
      ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      ::setenv("HOME", dir_.c_str(), 1);
      // No session bus to find (and none started through an X display).
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-bus").c_str(), 1);
      for (const char* name :
           {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PULSE_RUNTIME_PATH"}) {
        ::unsetenv(name);
      }
      const int out = ::open((dir_ + "/start.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
      }
      const std::string log_target = "--log-target=file:" + log;
      const std::string load_native = "--load=" + native;
      const std::string load_sink = "--load=" + sink;
      // With --daemonize this process returns once the daemon takes clients.
      ::execlp("pulseaudio", "pulseaudio", "--daemonize=yes", "--use-pid-file=yes", "-n",
               "--exit-idle-time=30", "--realtime=no", "--high-priority=no", "--disable-shm=yes",
               log_target.c_str(), load_native.c_str(), load_sink.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string pid_text = read_text(dir_ + "/pulse/pid");
    pid_ = static_cast<pid_t>(std::atoi(pid_text.c_str()));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || pid_ <= 0) {
      why = "pulseaudio did not start (status " + std::to_string(status) +
            "): " + read_text(dir_ + "/start.log") + read_text(log);
      return false;
    }
    return true;
  }

  // Ends the daemon (and waits until it has) and removes its folder.
  void stop() {
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0 && !wait_gone(pid_, 10000)) {
      ::kill(pid_, SIGKILL);
      wait_gone(pid_, 2000);
    }
    pid_ = -1;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
    dir_.clear();
  }

  std::string address() const { return "unix:" + dir_ + "/native"; }
  Environment client_environment() const {
    return {{"PULSE_SERVER", address()}, {"PULSE_COOKIE", dir_ + "/cookie"}};
  }
  const std::string& dir() const { return dir_; }
  std::string log() const { return read_text(dir_ + "/pulse.log"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// Records the null sink's monitor (interleaved 16-bit stereo at kRate) with
// parecord, from start() until stop().
class MonitorRecorder {
 public:
  MonitorRecorder() = default;
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;
  ~MonitorRecorder() { stop(); }

  // Starts parecord and waits until its first samples arrive, so that what
  // plays from then on is recorded. False with a reason.
  bool start(const NullSinkServer& server, std::string& why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      why = "pipe: " + std::string(std::strerror(errno));
      return false;
    }
    const Environment env = server.client_environment();
    const std::string err_path = server.dir() + "/parecord.err";
    pid_ = ::fork();
    if (pid_ < 0) {
      why = "fork: " + std::string(std::strerror(errno));
      return false;
    }
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      const std::string device = std::string("--device=") + kSink + ".monitor";
      ::execlp("parecord", "parecord", device.c_str(), "--raw", "--format=s16le", "--rate=48000",
               "--channels=2", "--latency-msec=20", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1 || (p.revents & POLLIN) == 0) {
      stop();
      why = "parecord gave no samples: " + read_text(err_path);
      return false;
    }
    reader_ = std::thread([this] {
      std::vector<char> buffer(1 << 16);
      for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + n);
      }
    });
    return true;
  }

  // Ends the recording; the samples come back.
  std::vector<std::int16_t> stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::int16_t> samples(bytes_.size() / 2);
    std::memcpy(samples.data(), bytes_.data(), samples.size() * 2);
    return samples;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<char> bytes_;
};

}  // namespace pulse_test
