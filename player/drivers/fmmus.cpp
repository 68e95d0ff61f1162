/* FMMUS.DRV: the FM music driver of the intro player (see
 * player/music_driver.h for the form). It plays AdLib tunes through AdPlug's
 * OPL2 emulator (the "woody" one, AdPlay's default) and hands the samples to
 * the machine's sound output, and it is the player's clock as well: the timer
 * interrupt renders the frames due since the last one, and a tick goes to the
 * player each time another 1/70 s of frames has been made. Music and ticks
 * count the same frames, so they never drift apart; when the machine drops
 * interrupts both wait together.
 *
 * The tune: play(n) looks in the driver's own folder (the player names it)
 * for a file named TUNE<n>
 * (n in decimal, any case) with or without an extension, in any format AdPlug
 * reads (IMF and DRO among them). Candidates are tried in byte order of their
 * names and the first one AdPlug accepts plays, looping at its end. When none
 * is there or AdPlug accepts none, the driver stays silent and keeps ticking.
 *
 * The tune is stepped as AdPlay's emulated output steps it (player updates
 * paced by the tune's refresh rate, the emulator run in spans of a multiple of
 * four frames inside blocks of 512 frames), so the frames are the ones AdPlay
 * writes for the same file, whatever the timer's chunks are.
 *
 * The driver has no static constructors or destructors: everything it
 * allocates is made in play and released in stop. Its state is exported as
 * `fmmus_state` so that tests and tools can watch it work. */
// AdPlug's database header includes <iostream> for the stream types alone;
// its static stream initialiser would give the driver a constructor, which a
// driver may not have. The declarations come from <istream> and <ostream>.
#include <istream>
#include <ostream>
#ifndef _GLIBCXX_IOSTREAM
#define _GLIBCXX_IOSTREAM 1
#endif
// clang-format off
#include <adplug/adplug.h>
#include <adplug/wemuopl.h>
// clang-format on
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "player/music_driver.h"

#define FMMUS_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef struct FmMusicState {
  uint32_t init_calls;
  uint32_t play_calls;
  uint32_t stop_calls;
  uint32_t interrupts; /* timer interrupts taken since init */
  uint32_t ticks;      /* ticks given to the player since init */
  uint16_t tune;       /* tune number given to play */
  uint16_t playing;    /* 1 while a tune sounds */
  uint64_t frames;     /* frames due since init: the driver's clock */
  uint64_t frames_out; /* frames handed to the sound output since play */
  int64_t song_end;    /* frames_out when the tune first came to its end; -1 before */
  char tune_file[512]; /* host path of the tune that plays; empty when none */
} FmMusicState;

FMMUS_EXPORT FmMusicState fmmus_state;
FMMUS_EXPORT extern IntroplayMusicDriver introplay_music_driver;
}

namespace {

constexpr uint32_t kRate = INTROPLAY_AUDIO_RATE;
constexpr uint32_t kTimerHz = 70;
constexpr uint32_t kTickHz = 70;
// AdPlay's emulated output fills its buffer of 512 frames span by span.
constexpr long kBlock = 512;
constexpr uint32_t kChunk = 512;
// An IMF wait of 65535 steps at 560 a second: 0.0085 updates a second.
constexpr float kSlowestRefresh = 0.001f;
constexpr int kMaxCandidates = 16;
constexpr size_t kNameBytes = 256;

CWemuopl* g_opl;
CPlayer* g_player;
long g_minicnt;     // rate units left before the next player update
long g_block_left;  // frames left in the current 512-frame block
long g_span_left;   // frames left of the span between two update checks
int16_t g_buffer[kChunk * 2];

// The tune's refresh rate, kept where the stepping arithmetic stays defined
// whatever a damaged file makes the player report.
float refresh_rate() {
  float r = g_player->getrefresh();
  if (!(r >= kSlowestRefresh)) r = kSlowestRefresh;
  if (r > static_cast<float>(kRate)) r = static_cast<float>(kRate);
  return r;
}

void start_span() {
  if (g_block_left == 0) g_block_left = kBlock;
  while (g_minicnt < 0) {
    g_minicnt += kRate;
    if (!g_player->update() && fmmus_state.song_end < 0) {
      fmmus_state.song_end = static_cast<int64_t>(fmmus_state.frames_out);
    }
  }
  long span = static_cast<long>(g_minicnt / refresh_rate() + 4) & ~3L;
  if (span > g_block_left) span = g_block_left;
  g_block_left -= span;
  const long used = static_cast<long>(refresh_rate() * span);
  g_minicnt -= used > 1 ? used : 1;
  g_span_left = span;
}

void render(uint32_t frames) {
  while (frames > 0) {
    if (g_span_left == 0) start_span();
    uint32_t n = frames < kChunk ? frames : kChunk;
    if (static_cast<long>(n) > g_span_left) n = static_cast<uint32_t>(g_span_left);
    g_opl->update(g_buffer, static_cast<int>(n));
    if (introplay_music_driver.audio_out != nullptr) introplay_music_driver.audio_out(g_buffer, n);
    g_span_left -= n;
    frames -= n;
    fmmus_state.frames_out += n;
  }
}

void fm_interrupt() {
  ++fmmus_state.interrupts;
  const uint64_t due =
      (static_cast<uint64_t>(fmmus_state.interrupts) * kRate + kTimerHz - 1) / kTimerHz;
  const uint32_t frames = static_cast<uint32_t>(due - fmmus_state.frames);
  fmmus_state.frames = due;
  if (fmmus_state.playing) render(frames);
  const uint64_t ticks_due = fmmus_state.frames * kTickHz / kRate;
  while (fmmus_state.ticks < ticks_due) {
    ++fmmus_state.ticks;
    if (introplay_music_driver.tick != nullptr) introplay_music_driver.tick();
  }
}

void release_tune() {
  fmmus_state.playing = 0;
  delete g_player;
  g_player = nullptr;
}

// True when `name` is TUNE<digits> (any case), alone or before a '.'.
bool names_tune(const char* name, const char* digits) {
  if (strncasecmp(name, "TUNE", 4) != 0) return false;
  const size_t n = strlen(digits);
  if (strncmp(name + 4, digits, n) != 0) return false;
  return name[4 + n] == '\0' || name[4 + n] == '.';
}

int by_name(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// The folder the player loaded the driver from ("." when it gave none).
void driver_folder(char* out, size_t size) {
  const char* folder = introplay_music_driver.folder;
  snprintf(out, size, "%s", folder != nullptr && folder[0] != '\0' ? folder : ".");
}

void load_tune(uint16_t tune) {
  char digits[8];
  snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(tune));
  char folder[sizeof fmmus_state.tune_file - kNameBytes - 1];
  driver_folder(folder, sizeof folder);
  if (strlen(folder) + 1 == sizeof folder) return;  // a folder too deep for a tune path: silence
  static char names[kMaxCandidates][kNameBytes];
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* e = readdir(dir)) {
      if (count == kMaxCandidates) break;
      if (strlen(e->d_name) >= kNameBytes || !names_tune(e->d_name, digits)) continue;
      snprintf(names[count++], kNameBytes, "%s", e->d_name);
    }
    closedir(dir);
  }
  qsort(names, static_cast<size_t>(count), kNameBytes, by_name);
  for (int i = 0; i < count && g_player == nullptr; ++i) {
    char* out = fmmus_state.tune_file;
    const size_t folder_len = strlen(folder);
    memcpy(out, folder, folder_len);
    out[folder_len] = '/';
    memcpy(out + folder_len + 1, names[i], strlen(names[i]) + 1);
    g_opl->init();
    g_player = CAdPlug::factory(fmmus_state.tune_file, g_opl);
  }
  if (g_player == nullptr) fmmus_state.tune_file[0] = '\0';
}

void fm_init() {
  FmMusicState fresh;
  memset(&fresh, 0, sizeof fresh);
  fresh.init_calls = fmmus_state.init_calls + 1;
  fresh.play_calls = fmmus_state.play_calls;
  fresh.stop_calls = fmmus_state.stop_calls;
  fresh.song_end = -1;
  fmmus_state = fresh;
  if (introplay_music_driver.hook_timer != nullptr)
    introplay_music_driver.hook_timer(fm_interrupt, kTimerHz);
}

void fm_play(uint16_t tune) {
  ++fmmus_state.play_calls;
  fmmus_state.tune = tune;
  release_tune();
  if (g_opl == nullptr) g_opl = new CWemuopl(static_cast<int>(kRate), true, true);
  load_tune(tune);
  g_minicnt = 0;
  g_block_left = 0;
  g_span_left = 0;
  fmmus_state.frames_out = 0;
  fmmus_state.song_end = -1;
  fmmus_state.playing = g_player != nullptr ? 1 : 0;
}

void fm_stop() {
  ++fmmus_state.stop_calls;
  if (introplay_music_driver.unhook_timer != nullptr) introplay_music_driver.unhook_timer();
  release_tune();
  delete g_opl;
  g_opl = nullptr;
}

}  // namespace

IntroplayMusicDriver introplay_music_driver = {
    {'I', 'P', 'M', 'U', 'S', 'D', 'R', 'V'},
    INTROPLAY_DRIVER_VERSION,
    sizeof(IntroplayMusicDriver),
    fm_play,
    fm_init,
    fm_stop,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
