// The music driver as the player uses it: loaded from the file named on the
// command tail (see music_driver.h for the host form), initialised, started,
// stopped. When no driver runs, a stand-in tick calls MUSIC_VBL 70 times a
// second so that every wait of the player still advances.
#pragma once

#include <cstdint>

// FFFFh once a driver has been loaded and initialised, 0 otherwise; every
// call into the driver is made only while it is non-zero.
extern std::uint16_t MUSICINSTALLED;

// Why the last INITMUSIC ran without a driver (empty when a driver runs).
extern const char* MUSIC_REFUSAL;

// Loads and initialises the driver named by MUSICNAME (a DOS path relative to
// the current directory). The file is checked before it is loaded, so that
// none of its code runs before the player calls its init entry: a regular
// file of at most 20,000 bytes, an ELF shared object of this machine without
// initialisers, finalisers, IFUNC relocations or library search paths,
// exporting the driver record with the right magic, version and size in a
// writable segment (player/driver_check.h lists every check). A name that
// cannot be opened or a file that fails the check leaves MUSICINSTALLED at 0
// and the stand-in tick runs; a file that fails the check is named on
// standard error with the reason, in one line.
void INITMUSIC();
// Calls the driver's play entry with the tune (when a driver is installed).
void MUSIC_PLAY(std::uint8_t tune);
// Calls the driver's stop entry once (when a driver is installed) and ends
// the stand-in tick; afterwards no tick comes. Safe to call again.
void MUSIC_STOP();
