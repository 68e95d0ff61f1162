/* DEMOMUS.DRV: the demo music driver of the intro player (see
 * player/music_driver.h for the form). It hooks the machine's timer at 70 Hz,
 * calls the player's tick on every interrupt and steps through the tune chosen
 * by the play entry, one note event per tick. It has no sound device of its
 * own: the host machine offers the player none. Its state is exported as
 * `demomus_state` so that tests and tools can watch the driver work. */
#include <stddef.h>

#include "player/music_driver.h"

typedef struct DemoMusicState {
  uint32_t init_calls;
  uint32_t play_calls;
  uint32_t stop_calls;
  uint32_t interrupts; /* timer interrupts taken since init */
  uint16_t tune;       /* tune number given to play */
  uint16_t note;       /* position in the tune */
  uint16_t pitch;      /* the note sounding now (MIDI number, 0 = rest) */
  uint16_t playing;
} DemoMusicState;

DemoMusicState demomus_state;

/* Three short tunes of (pitch, length in ticks), ended by a length of 0. */
static const uint8_t kTune0[] = {60, 14, 64, 14, 67, 14, 72, 28, 0, 14, 67, 14, 72, 42, 0, 0};
static const uint8_t kTune1[] = {57, 21, 60, 21, 64, 21, 62, 42, 60, 21, 57, 63, 0, 0};
static const uint8_t kTune2[] = {48, 10, 55, 10, 60, 10, 55, 10, 48, 10, 55, 10, 60, 40, 0, 0};
static const uint8_t* const kTunes[] = {kTune0, kTune1, kTune2};

static uint16_t g_left; /* ticks left of the note sounding now */

static void demomus_interrupt(void);

IntroplayMusicDriver introplay_music_driver;

static void step_tune(void) {
  const uint8_t* tune = kTunes[demomus_state.tune % 3];
  if (g_left > 0) {
    --g_left;
    return;
  }
  if (tune[demomus_state.note * 2 + 1] == 0) demomus_state.note = 0; /* the tune repeats */
  demomus_state.pitch = tune[demomus_state.note * 2];
  g_left = (uint16_t)(tune[demomus_state.note * 2 + 1] - 1);
  ++demomus_state.note;
}

static void demomus_interrupt(void) {
  ++demomus_state.interrupts;
  if (demomus_state.playing) step_tune();
  if (introplay_music_driver.tick != NULL) introplay_music_driver.tick();
}

static void demomus_init(void) {
  DemoMusicState fresh = {0};
  fresh.init_calls = demomus_state.init_calls + 1;
  fresh.play_calls = demomus_state.play_calls;
  fresh.stop_calls = demomus_state.stop_calls;
  demomus_state = fresh;
  g_left = 0;
  if (introplay_music_driver.hook_timer != NULL)
    introplay_music_driver.hook_timer(demomus_interrupt, 70);
}

static void demomus_play(uint16_t tune) {
  ++demomus_state.play_calls;
  demomus_state.tune = tune;
  demomus_state.note = 0;
  demomus_state.playing = 1;
  g_left = 0;
}

static void demomus_stop(void) {
  ++demomus_state.stop_calls;
  demomus_state.playing = 0;
  demomus_state.pitch = 0;
  if (introplay_music_driver.unhook_timer != NULL) introplay_music_driver.unhook_timer();
}

IntroplayMusicDriver introplay_music_driver = {
    {'I', 'P', 'M', 'U', 'S', 'D', 'R', 'V'},
    INTROPLAY_DRIVER_VERSION,
    sizeof(IntroplayMusicDriver),
    demomus_play,
    demomus_init,
    demomus_stop,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
};
