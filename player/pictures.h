// The picture routines the script interpreter calls: animation playback and
// the still-picture loaders, one .cpp per format in player/pictures/.
//
// What the picture routines may use from the player:
//   player/palette.h   VBLCOUNT (atomic; set it to 0 with a single store),
//                      SETPALETTE, GETPALETTE, TEMPPAL;
//   player/services.h  KEYBOARD, KBHIT, FLAG_386, EXIT (after switching to
//                      text mode 2 and putting the message on the text
//                      screen: EXIT prints that screen on standard output);
//   player/music.h     MUSIC_STOP (called by the ends themselves);
//   player/script.h    WORKSEG, PALETTE, REALSCR, PATHNAME;
//   host/vga.h         the DAC ports (out_port with 3C8h/3C9h) and the frame buffer;
//   host/player_machine.h  idle(), to wait for the next interrupt instead of spinning.
// Files are DOS paths relative to the current directory (host/dos.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Screen descriptor. The loaders use only RP_SCRBASE, the display segment.
struct RP_STRUC {
  std::uint16_t RP_SCRBASE;
  std::uint16_t RP_WIDTH;
  std::uint16_t RP_DEPTH;
};

// Plays an FLI animation. `mode`: -1 first frame only (its colours go to
// `palette`, the file stays open, `frames` receives FLIH_FRAMES); 0 the whole
// file; n > 0 resume the file of the last first-frame call, frames 2 to n.
// `buffer` is the 64 KB work buffer. False when a held key stopped playback.
// A damaged file ends the program with its message.
bool DRAW_FLI(const char* name, std::uint8_t* buffer, std::uint8_t* palette, std::int16_t mode,
              std::uint16_t& frames);

// Reads the whole file (at most 65,535 bytes) to `destination`. FFFFh and the
// byte count in `bytes` on success; 0 when it cannot be opened, read or closed.
std::uint16_t READ_FILE(const char* name, std::uint8_t* destination, std::uint16_t& bytes);

// Draws the IFF picture held in `image` (`size` bytes) on the display of
// `screen` (one byte per pixel or 1 to 8 bit planes, stored or ByteRun1; see
// codec/iff.h); returns the offset of its 768-byte palette (0-255 scale)
// inside `image`, or a value above size - 768 when the picture has none it
// can use or is of a kind the display cannot show (HAM, extra half-brite,
// more than 8 planes, another compression): nothing is drawn then.
std::uint32_t IFF2SCR(const std::uint8_t* image, std::uint32_t size, const RP_STRUC& screen);
// Why the last IFF2SCR call gave no palette, in words ("" after a success).
extern const char* IFF2SCR_REFUSAL;

// Loads the imploded screen `name` onto the display of `screen`, with `work`
// (the 64 KB scratch segment) as the decompressor's work area. Returns its
// 768-byte palette (0-255 scale, writable), or nullptr when the file cannot
// be opened.
std::uint8_t* LOADIMS(const char* name, const RP_STRUC& screen, std::uint8_t* work);
// Bytes the decompressor handed over in the last LOADIMS: never more than the
// palette and the screen (64,768), however far the file would expand.
extern std::size_t LOADIMS_DECODED;

// The routines the interpreter calls, through this table; it starts out with
// the functions above. Tests put stand-ins of their own here.
struct PictureRoutines {
  decltype(&DRAW_FLI) draw_fli;
  decltype(&READ_FILE) read_file;
  decltype(&IFF2SCR) iff2scr;
  decltype(&LOADIMS) loadims;
};
extern PictureRoutines PICTURE_ROUTINES;
