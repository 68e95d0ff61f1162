/* CTORDRV.DRV, a test fixture: a driver record of the right form in a shared
 * object built the ordinary way, with a constructor. Loading it runs the
 * constructor, which creates the file named by CTORDRV_MARKER: the player
 * must refuse it before that can happen. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "player/music_driver.h"

static void entry(void) {}
static void play(uint16_t tune) {
  (void)tune;
}

__attribute__((constructor)) static void leave_marker(void) {
  const char* marker = getenv("CTORDRV_MARKER");
  if (marker != NULL) close(open(marker, O_WRONLY | O_CREAT, 0644));
}

IntroplayMusicDriver introplay_music_driver = {
    {'I', 'P', 'M', 'U', 'S', 'D', 'R', 'V'},
    INTROPLAY_DRIVER_VERSION,
    sizeof(IntroplayMusicDriver),
    play,
    entry,
    entry,
};
