/* The host form of an intro-player music driver.
 *
 * A music driver is a shared object (ELF, built position-independent) of at
 * most 20,000 bytes that exports one data symbol, `introplay_music_driver`, of
 * the type below. The player checks that the file is a regular file of that
 * size, an ELF image, and that the symbol carries the magic and version below
 * before it calls anything in it. Then, in this order:
 *
 *   - it fills `tick` with its tick callback, `hook_timer` / `unhook_timer`
 *     with the machine's timer interrupt service, `audio_out` with the
 *     machine's sound output and `folder` with the host path of the folder
 *     the driver file was loaded from (where a driver finds its tunes);
 *   - it calls `init` once: the driver hooks the timer interrupt at the rate it
 *     needs and, from its interrupt handler, calls `tick` 70 times a second;
 *   - it calls `play` once with the tune number, after the screen went black;
 *   - it calls `stop` once at the end of the program: the driver unhooks the
 *     timer, and no tick comes after it.
 *
 * The timer interrupt handler runs in the player's main flow (the machine
 * delivers interrupts while the player waits); it must return quickly and may
 * call nothing but `tick`, `audio_out` and its own code.
 *
 * Sound: `audio_out` takes `count` frames of interleaved 16-bit signed stereo
 * at INTROPLAY_AUDIO_RATE frames a second, in playing order. A driver that
 * makes sound paces its ticks by the frames it has made (48000 / 70 frames a
 * tick on average), so that music and pictures keep step.
 */
#ifndef PLAYER_MUSIC_DRIVER_H
#define PLAYER_MUSIC_DRIVER_H

#include <stdint.h>

#define INTROPLAY_DRIVER_MAGIC "IPMUSDRV"
#define INTROPLAY_DRIVER_VERSION 2u
#define INTROPLAY_DRIVER_SYMBOL "introplay_music_driver"
#define INTROPLAY_DRIVER_MAX_BYTES 20000
#define INTROPLAY_AUDIO_RATE 48000

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*IntroplayTimerHandler)(void);

typedef struct IntroplayMusicDriver {
  char magic[8];    /* INTROPLAY_DRIVER_MAGIC, without a terminating zero */
  uint32_t version; /* INTROPLAY_DRIVER_VERSION */
  uint32_t size;    /* sizeof(IntroplayMusicDriver) */
  /* Entries of the driver. */
  void (*play)(uint16_t tune);
  void (*init)(void);
  void (*stop)(void);
  /* Slots the player fills before init. */
  void (*tick)(void);
  void (*hook_timer)(IntroplayTimerHandler handler, uint16_t rate_hz);
  void (*unhook_timer)(void);
  void (*audio_out)(const int16_t* frames, uint32_t count);
  const char* folder;
} IntroplayMusicDriver;

#ifdef __cplusplus
}
#endif

#endif /* PLAYER_MUSIC_DRIVER_H */
