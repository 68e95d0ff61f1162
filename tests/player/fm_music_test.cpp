// The FM music driver (FMMUS.DRV): its sound against AdPlay's, its tick
// against the tune's own clock, the tunes it cannot play, and its file form.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "player/music_driver.h"
#include "tests/player/audio_capture.h"
#include "tests/player/player_fixture.h"
#include "tools/tunes/notelist.h"

namespace {

namespace fs = std::filesystem;

// The driver's exported state (player/drivers/fmmus.cpp).
struct FmMusicState {
  std::uint32_t init_calls, play_calls, stop_calls, interrupts, ticks;
  std::uint16_t tune, playing;
  std::uint64_t frames, frames_out;
  std::int64_t song_end;
  char tune_file[512];
};

const fs::path kDemoTune = fs::path(KIT_BIN_DIR) / "demo-show" / "TUNE0.IMF";

class FmMusic : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    auto inner = std::make_unique<host::HeadlessFrontEnd>();
    headless_ = inner.get();
    auto capture = std::make_unique<AudioCapture>(std::move(inner));
    capture_ = capture.get();
    host::set_frontend(std::move(capture));
    fs::copy_file(fs::path(KIT_BIN_DIR) / "FMMUS.DRV", drive_c() / "FMMUS.DRV");
  }

  void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // Compiles a note list into drive C: under `name`; the IMF entries come back.
  std::vector<tunes::ImfEntry> make_tune(const std::string& name, const std::string& notes) {
    tunes::Tune tune;
    std::string error;
    std::vector<tunes::ImfEntry> entries;
    std::uint32_t ticks = 0;
    EXPECT_TRUE(tunes::parse(notes, tune, error)) << error;
    EXPECT_TRUE(tunes::compile(tune, entries, ticks, error)) << error;
    write_file(name, tunes::imf_file(entries, tune));
    return entries;
  }

  FmMusicState* start_driver() {
    std::strcpy(MUSICNAME, "FMMUS.DRV");
    INITMUSIC();
    EXPECT_EQ(MUSICINSTALLED, 0xFFFF) << MUSIC_REFUSAL;
    void* lib = dlopen((drive_c() / "FMMUS.DRV").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return nullptr;
    auto* state = static_cast<FmMusicState*>(dlsym(lib, "fmmus_state"));
    dlclose(lib);
    return state;
  }

  std::size_t frames_heard() const { return capture_->samples.size() / 2; }

  AudioCapture* capture_ = nullptr;
};

const char* kOneVoice =
    "instrument tone 21 10 F4 55 00 21 00 F4 55 00 0A\n"
    "voice 0 tone\n";

// The seconds from a tune's start to its last entry, where the player
// reports the tune's end.
double seconds_to_end(const std::vector<tunes::ImfEntry>& entries) {
  std::uint64_t ticks = 0;
  for (const tunes::ImfEntry& e : entries) ticks += e.delay;
  return static_cast<double>(ticks) / tunes::kImfRate;
}

TEST_F(FmMusic, TicksFollowTheTuneSeventyTimesASecond) {
  struct Case {
    const char* name;
    std::string notes;
  };
  const Case cases[] = {
      {"slow", std::string(kOneVoice) + "tempo 60\n0: C4/4 E4 G4 C5/2.\n"},
      {"odd tempo, triplets",
       std::string(kOneVoice) + "tempo 133\n0: C4/12 D4 E4 F4/8. G4/16 R/3 A4/1\n"},
      {"fast", std::string(kOneVoice) + "tempo 600\n0: C5/64 D5 E5 F5 G5 A5 B5 C6 R/2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<tunes::ImfEntry> entries = make_tune("TUNE2.IMF", c.notes);
    FmMusicState* state = start_driver();
    ASSERT_NE(state, nullptr);
    MUSIC_PLAY(2);
    ASSERT_EQ(state->playing, 1);
    const std::uint32_t ticks_at_play = state->ticks;
    const host::Micros t0 = host::clock().now();
    int frames_waited = 0;
    while (state->song_end < 0 && frames_waited < 70 * 120) {
      FRAME();
      ++frames_waited;
    }
    ASSERT_GE(state->song_end, 0);
    const double length = seconds_to_end(entries);
    const double ticks = state->ticks - ticks_at_play;
    EXPECT_NEAR(ticks, length * 70, 1.0);
    EXPECT_NEAR(static_cast<double>(host::clock().now() - t0) / 1e6, length, 1.5 / 70);
    // The ticks count the frames the music made: 48000 / 70 a tick.
    EXPECT_NEAR(static_cast<double>(state->frames_out) * 70 / host::kAudioRate, ticks, 1.0);
    EXPECT_EQ(frames_heard(), state->frames_out);
    MUSIC_STOP();
    capture_->samples.clear();
  }
}

TEST_F(FmMusic, TicksAndMusicWaitTogetherWhenTheMachineFallsBehind) {
  make_tune("TUNE0.IMF", std::string(kOneVoice) + "0: C4/1 E4 G4\n");
  FmMusicState* state = start_driver();
  ASSERT_NE(state, nullptr);
  MUSIC_PLAY(0);
  for (int i = 0; i < 35; ++i) FRAME();
  // A stall of two seconds: the machine drops the interrupts it cannot make up.
  host::advance_clock(2000000);
  for (int i = 0; i < 35; ++i) FRAME();
  const std::uint32_t ticks = state->ticks;
  EXPECT_LT(ticks, 2u * 70u);  // the stall was not made up in ticks ...
  // ... nor in music: both still count the same frames.
  EXPECT_EQ(state->frames,
            (static_cast<std::uint64_t>(state->interrupts) * host::kAudioRate + 69) / 70);
  EXPECT_NEAR(static_cast<double>(frames_heard()) * 70 / host::kAudioRate, VBLCOUNT.load(), 1.0);
}

TEST_F(FmMusic, TunesItCannotPlayLeaveTheShowSilentOnTheTick) {
  // A tune the player will not read: garbage, empty, a length word beyond the
  // file, a folder under the tune's name, and no file at all.
  write_file("TUNE3.IMF", std::vector<std::uint8_t>(300, 0x5A));
  write_file("TUNE4.IMF", {});
  write_file("TUNE5.IMF", {0xFF, 0x7F, 0x01, 0x20, 0x00, 0x00});
  fs::create_directory(drive_c() / "TUNE6.IMF");
  for (int tune : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(tune);
    FmMusicState* state = start_driver();
    ASSERT_NE(state, nullptr);
    MUSIC_PLAY(static_cast<std::uint8_t>(tune));
    EXPECT_EQ(state->playing, 0);
    EXPECT_STREQ(state->tune_file, "");
    VBLCOUNT = 0;
    const host::Micros t0 = host::clock().now();
    for (int i = 0; i < 70; ++i) FRAME();
    EXPECT_EQ(VBLCOUNT.load(), 70);
    EXPECT_NEAR(static_cast<double>(host::clock().now() - t0), 1e6, 1e6 / 70 + 1);
    EXPECT_EQ(frames_heard(), 0u);
    MUSIC_STOP();
    EXPECT_FALSE(host::player_machine::timer_hooked());
  }
}

TEST_F(FmMusic, TheTuneIsTheFirstOfItsNameThatPlays) {
  // TUNE1.DAT comes first in name order but is no tune; tune1.imf is.
  // TUNE10.IMF and TUNE1X.IMF belong to other numbers or none.
  write_file("TUNE1.DAT", std::vector<std::uint8_t>(64, 0x11));
  make_tune("tune1.imf", std::string(kOneVoice) + "0: A4/4\n");
  make_tune("TUNE10.IMF", std::string(kOneVoice) + "0: A3/4\n");
  make_tune("TUNE1X.IMF", std::string(kOneVoice) + "0: A2/4\n");
  FmMusicState* state = start_driver();
  ASSERT_NE(state, nullptr);
  MUSIC_PLAY(1);
  EXPECT_EQ(state->playing, 1);
  EXPECT_EQ(fs::path(state->tune_file).filename(), "tune1.imf");
  for (int i = 0; i < 7; ++i) FRAME();
  EXPECT_GT(frames_heard(), 0u);
  MUSIC_STOP();
  const std::size_t heard = frames_heard();
  host::advance_clock(100000);
  host::player_machine::idle();
  EXPECT_EQ(frames_heard(), heard);  // nothing after the stop
  EXPECT_EQ(state->stop_calls, 1u);
}

// A RIFF WAVE file of 16-bit stereo at 48000 Hz: its samples, or false.
bool read_wav(const fs::path& path, std::vector<std::int16_t>& samples) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  bool format_ok = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = u32(at + 4);
    const std::size_t body = at + 8;
    if (size > b.size() - body) return false;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      format_ok = (b[body] | b[body + 1] << 8) == 1 && (b[body + 2] | b[body + 3] << 8) == 2 &&
                  u32(body + 4) == 48000 && (b[body + 14] | b[body + 15] << 8) == 16;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!format_ok) return false;
      samples.resize(size / 2);
      std::memcpy(samples.data(), b.data() + body, samples.size() * 2);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

TEST_F(FmMusic, SoundsAsAdPlayRendersTheSameTune) {
  if (std::system("command -v adplay >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "adplay is not installed";
  ASSERT_TRUE(fs::exists(kDemoTune)) << kDemoTune << " (built with the demo show)";
  fs::copy_file(kDemoTune, drive_c() / "TUNE0.IMF");
  make_tune("TUNE1.IMF", std::string(kOneVoice) +
                             "tempo 97\n0: C4/8 D4/16 E4/12 F4 G4 A4/4. B4/32 C5/64 R/48 C3/2\n");
  for (int tune : {0, 1}) {
    SCOPED_TRACE(tune);
    const fs::path imf = drive_c() / ("TUNE" + std::to_string(tune) + ".IMF");
    const fs::path wav = drive_c() / "adplay.wav";
    // AdPlay's default emulator is woody; its default stereo is a surround
    // of two detuned chips, so plain stereo is asked for.
    const std::string command = "adplay -O disk -d '" + wav.string() +
                                "' -e woody -f 48000 --16bit --stereo -o '" + imf.string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::int16_t> reference;
    ASSERT_TRUE(read_wav(wav, reference));
    const std::size_t reference_frames = reference.size() / 2;
    ASSERT_GT(reference_frames, 48000u / 2);

    FmMusicState* state = start_driver();
    ASSERT_NE(state, nullptr);
    capture_->samples.clear();
    MUSIC_PLAY(static_cast<std::uint8_t>(tune));
    ASSERT_EQ(state->playing, 1);
    while (frames_heard() < reference_frames) FRAME();
    MUSIC_STOP();
    // AdPlay writes whole buffers of 512 frames until the one in which the tune ends.
    ASSERT_GE(state->song_end, 0);
    EXPECT_LE(static_cast<std::size_t>(state->song_end), reference_frames);
    EXPECT_GT(static_cast<std::size_t>(state->song_end) + 512, reference_frames);
    std::size_t first_difference = reference.size();
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (capture_->samples[i] != reference[i]) {
        first_difference = i;
        break;
      }
    }
    EXPECT_EQ(first_difference, reference.size())
        << "frames differ from frame " << first_difference / 2;
    double energy = 0;
    for (std::int16_t s : reference) energy += static_cast<double>(s) * s;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(reference.size())), 300.0);  // not silence
    fs::remove(wav);
  }
}

TEST_F(FmMusic, TheDriverFileHasTheFormThePlayerLoads) {
  const fs::path drv = fs::path(KIT_BIN_DIR) / "FMMUS.DRV";
  EXPECT_LE(fs::file_size(drv), static_cast<std::uintmax_t>(INTROPLAY_DRIVER_MAX_BYTES));
  if (std::system("command -v readelf >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "readelf is not installed";
  const std::string command = "readelf -d '" + drv.string() + "'";
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(out.find("libadplug"), std::string::npos) << out;  // AdPlug is linked, not copied in
  for (const char* tag : {"(INIT)", "(FINI)", "(INIT_ARRAY)", "(FINI_ARRAY)", "(PREINIT_ARRAY)"}) {
    EXPECT_EQ(out.find(tag), std::string::npos) << tag << " in\n" << out;
  }
}

}  // namespace
