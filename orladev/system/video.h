// The small mode-13h video layer: the mode in force, pixel addresses on the
// 320x200 screen (segment A000h) and block copies from a bitmap to it.
#pragma once

#include <cstdint>

inline constexpr int VIDEO_WIDTH = 320;
inline constexpr int VIDEO_HEIGHT = 200;

// A bitmap as VIDEO_UPDATE reads it: row count, row length in bytes (pitch)
// and the first pixel. Rows follow each other pitch bytes apart, so a bitmap
// may be larger than 64 KB.
struct VideoBitmap {
  std::uint16_t rows;
  std::uint16_t pitch;
  std::uint8_t* pixels;
};

// The mode last given to VIDEO_INIT.
extern int VIDEO_MODE;
// The live graphics screen: 200 rows of 320 bytes at A000h:0.
extern VideoBitmap scr_live;

// Records `mode`; only when `set` is non-zero sets the BIOS mode (mode 13h
// with its default colours).
void VIDEO_INIT(int mode, int set);
// The address of pixel (x, y) of the live screen: A000h:(y * 320 + x).
std::uint8_t* VIDEO_ADDRESS(int x, int y);
// Copies the w x h block at (sx, sy) of `source` to the screen at (dx, dy),
// row by row. The parts that lie outside the source bitmap or outside the
// screen are left out.
void VIDEO_UPDATE(const VideoBitmap* source, int sx, int sy, int dx, int dy, int w, int h);
