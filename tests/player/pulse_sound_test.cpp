// Sound that reaches a real sound server: introplay plays the demo tune
// through the terminal front end and SDL's PulseAudio back end into a
// PulseAudio daemon of the test's own (a null sink), the sink's monitor is
// recorded, and the FM driver's own samples are found in the recording.
//
// The recording runs on real time, on a machine that may be busy: pieces of
// the tune are found wherever they are in it (cross-correlation), so a late
// start or a gap where the machine stalled costs no more than the pieces it
// cuts.
#include <pty.h>
#include <sys/ioctl.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>

#include "tests/player/audio_capture.h"
#include "tests/player/player_fixture.h"
#include "tests/player/pulse_server.h"

namespace {

namespace fs = std::filesystem;
using pulse_test::kRate;

const fs::path kShow = fs::path(KIT_BIN_DIR) / "demo-show";
const fs::path kIntroplay = fs::path(KIT_BIN_DIR) / "introplay";

// ---- Finding a piece of sound in a longer one -----------------------------------

void fft(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  if (inverse) {
    for (auto& x : a) x /= static_cast<double>(n);
  }
}

// Left plus right of interleaved stereo.
std::vector<double> mono(const std::vector<std::int16_t>& stereo, std::size_t from = 0,
                         std::size_t frames = SIZE_MAX) {
  frames = std::min(frames, stereo.size() / 2 - std::min(from, stereo.size() / 2));
  std::vector<double> m(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    m[i] = static_cast<double>(stereo[2 * (from + i)]) + stereo[2 * (from + i) + 1];
  }
  return m;
}

struct Match {
  std::size_t at = 0;       // the frame of the recording where the piece starts
  double correlation = 0;   // normalised: 1 is the same shape
  double level_db = -1000;  // the recording's level there against the piece's
};

// Where `piece` fits `signal` best. `signal_spectrum` is the transform of
// `signal` padded to its size.
Match find_piece(const std::vector<double>& signal,
                 const std::vector<std::complex<double>>& signal_spectrum,
                 const std::vector<double>& piece) {
  const std::size_t n = signal_spectrum.size();
  std::vector<std::complex<double>> p(n);
  double piece_energy = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    p[i] = piece[i];
    piece_energy += piece[i] * piece[i];
  }
  fft(p, false);
  for (std::size_t i = 0; i < n; ++i) p[i] = signal_spectrum[i] * std::conj(p[i]);
  fft(p, true);
  // The signal's energy under the piece at every lag.
  std::vector<double> prefix(signal.size() + 1, 0);
  for (std::size_t i = 0; i < signal.size(); ++i) prefix[i + 1] = prefix[i] + signal[i] * signal[i];
  Match best;
  for (std::size_t lag = 0; lag + piece.size() <= signal.size(); ++lag) {
    const double energy = prefix[lag + piece.size()] - prefix[lag];
    if (energy < piece_energy * 1e-3) continue;  // silence there
    const double c = p[lag].real() / std::sqrt(energy * piece_energy);
    if (c > best.correlation) {
      best = {lag, c, 10 * std::log10(energy / piece_energy)};
    }
  }
  return best;
}

// ---- introplay in a terminal ------------------------------------------------------

struct Played {
  int status = -1;
  std::string err;
  std::size_t terminal_bytes = 0;
};

// Runs introplay SCRIPT FMMUS.DRV 0 in `dir` on a pseudo-terminal of 80x25,
// with `env` added, reading everything it writes there until it ends.
Played play_in_terminal(const fs::path& dir, const std::string& script,
                        const pulse_test::Environment& env) {
  Played played;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return played;
  const std::string err_path = (dir / "introplay.err").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::close(master);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const char* name : {"HOSTDOS_DRIVES", "HOSTDOS_KEYS", "DISPLAY", "WAYLAND_DISPLAY",
                             "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "PULSE_SERVER"}) {
      ::unsetenv(name);
    }
    ::setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(kIntroplay.c_str(), "introplay", script.c_str(), "FMMUS.DRV", "0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  if (child < 0) {
    ::close(master);
    return played;
  }
  // The picture is read away as it comes; the pseudo-terminal reports an
  // error once the program has ended and nothing holds it open any more.
  char buffer[1 << 16];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 120000) != 1) {
      ::kill(child, SIGKILL);  // hung: the status says so
      break;
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    played.terminal_bytes += static_cast<std::size_t>(n);
  }
  ::close(master);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  played.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  played.err = pulse_test::read_text(err_path);
  return played;
}

// ---- The test -----------------------------------------------------------------------

class PulseSound : public PlayerTest {
 protected:
  // The first `seconds` of tune 0 as the FM driver renders it.
  std::vector<std::int16_t> driver_samples(double seconds) {
    auto capture = std::make_unique<AudioCapture>(std::make_unique<host::HeadlessFrontEnd>());
    AudioCapture* heard = capture.get();
    host::set_frontend(std::move(capture));
    std::strcpy(MUSICNAME, "FMMUS.DRV");
    INITMUSIC();
    EXPECT_EQ(MUSICINSTALLED, 0xFFFF) << MUSIC_REFUSAL;
    MUSIC_PLAY(0);
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    while (heard->samples.size() / 2 < frames) FRAME();
    MUSIC_STOP();
    std::vector<std::int16_t> samples = heard->samples;
    host::set_frontend(nullptr);
    return samples;
  }
};

TEST_F(PulseSound, TheDemoTunePlayedInTheTerminalReachesTheServer) {
  if (!pulse_test::have_program("pulseaudio") || !pulse_test::have_program("parecord")) {
    GTEST_SKIP() << "needs pulseaudio and parecord (apt-get install pulseaudio "
                    "pulseaudio-utils; kit.sh installs them)";
  }
  ASSERT_TRUE(fs::exists(kShow / "TUNE0.IMF") && fs::exists(kIntroplay))
      << "needs introplay and the demo show (ninja demo_show)";
  for (const char* name : {"FMMUS.DRV", "TUNE0.IMF", "TITLE.LBM"}) {
    fs::copy_file(kShow / name, drive_c() / name);
  }
  std::ofstream(drive_c() / "TUNE.TXT", std::ios::binary)
      << "TITLE.LBM FADEIN 0.5 -P 3 FADEOUT 0.5\r\n";
  const std::vector<std::int16_t> reference = driver_samples(4.0);

  pulse_test::NullSinkServer server;
  std::string why;
  ASSERT_TRUE(server.start(why)) << why;
  pulse_test::MonitorRecorder recorder;
  ASSERT_TRUE(recorder.start(server, why)) << why;
  pulse_test::Environment env = server.client_environment();
  // The sound library leaves a block of its own behind at the end; in a
  // sanitizer build that is not the program's leak.
  std::ofstream(drive_c() / "lsan.supp") << "leak:libpulse.so\n";
  env.emplace_back("LSAN_OPTIONS",
                   "print_suppressions=0:suppressions=" + (drive_c() / "lsan.supp").string());
  env.emplace_back("HOSTDOS_VIDEO", "term");
  env.emplace_back("SDL_AUDIODRIVER", "pulseaudio");
  const Played played = play_in_terminal(drive_c(), "TUNE.TXT", env);
  const std::vector<std::int16_t> recording = recorder.stop();
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.err, "");  // no line about a missing sound device, nor the server's
  EXPECT_GT(played.terminal_bytes, 0u);

  // The recording's transform, once.
  const std::vector<double> heard = mono(recording);
  std::size_t n = 1;
  while (n < heard.size()) n <<= 1;
  ASSERT_GT(heard.size(), static_cast<std::size_t>(kRate)) << "the recording is too short";
  std::vector<std::complex<double>> spectrum(n);
  for (std::size_t i = 0; i < heard.size(); ++i) spectrum[i] = heard[i];
  fft(spectrum, false);

  // Pieces of 50 ms from the tune's first three seconds: where the tune
  // sounds, each must be in the recording, in the same shape at the same
  // level, and in the tune's order.
  constexpr std::size_t kPiece = kRate / 20;
  int sounding = 0;
  int found = 0;
  std::size_t last_at = 0;
  std::string pieces;
  for (std::size_t start = kRate / 4; start + kPiece <= 3 * kRate; start += kRate / 4) {
    const std::vector<double> piece = mono(reference, start, kPiece);
    double energy = 0;
    for (double v : piece) energy += v * v;
    if (std::sqrt(energy / kPiece) < 300) continue;  // a rest of the tune
    ++sounding;
    const Match m = find_piece(heard, spectrum, piece);
    const bool ok =
        m.correlation >= 0.9 && std::fabs(m.level_db) <= 3 && (found == 0 || m.at > last_at);
    pieces += "the tune's frame " + std::to_string(start) + ": recording's frame " +
              std::to_string(m.at) + ", correlation " + std::to_string(m.correlation) + ", level " +
              std::to_string(m.level_db) + " dB" + (ok ? "" : " (no match)") + "\n";
    if (!ok) continue;
    ++found;
    last_at = m.at;
  }
  ASSERT_GE(sounding, 6) << "the tune is nearly silent in its first seconds";
  // A stall of the machine may cut a piece or two; the tune is there.
  EXPECT_GE(found * 4, sounding * 3) << found << " of " << sounding << " pieces found\n"
                                     << pieces << server.log();
}

}  // namespace
