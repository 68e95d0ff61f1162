// DRAW_FLI: FLI animations played straight onto the mode 13h display.
//
// The file is read frame by frame into the caller's 64 KB buffer (file
// header at 0, frame header at 80h, the frame's chunks from 90h), each frame
// waits for its time on VBLCOUNT and is then decoded by the codec's chunk
// decoders onto the display, its colours going to the DAC or, in first-frame
// mode, to the caller's palette. A damaged file ends the program with its
// message; a held key stops playback.
#include "codec/fli.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "host/bios.h"
#include "host/dos.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "player/palette.h"
#include "player/pictures.h"
#include "player/problems.h"
#include "player/services.h"

namespace {

constexpr std::size_t kFrameHeaderAt = codec::FLI_HEADER_SIZE;                        // 80h
constexpr std::size_t kChunksAt = codec::FLI_HEADER_SIZE + codec::FRAME_HEADER_SIZE;  // 90h

// The animation player's state between calls: a first-frame call leaves the
// file open for the resume call that follows.
std::uint8_t* BUFFSEG = nullptr;  // BUFFSEG:BUFFOFF, the 64 KB buffer
std::uint8_t* PALSEG = nullptr;   // PALSEG:PALOFF, where first-frame colours go
host::dos::Handle FILE_HANDLE = -1;
std::int16_t FIRSTFRAME = 0;
std::uint16_t PLAYBACKSPEED = 0;
// For the user's problem line: the file being played and its frame (1 = the first).
std::string g_name;
unsigned g_frame = 0;

// The problem line for a frame that cannot be played.
void note_damaged(const char* what) {
  player::note_problem(g_name + ": damaged at frame " + std::to_string(g_frame) + " (" + what +
                       ")");
}

bool OPEN_FILEBIT(const char* name, std::uint8_t* buffer) {
  BUFFSEG = buffer;
  return host::dos::open(name, host::dos::Access::kRead, FILE_HANDLE);
}

// Reads exactly `count` bytes; a short read counts as a failure.
bool READ_FILEBIT(std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  return host::dos::read(FILE_HANDLE, destination, count, done) && done == count;
}

void CLOSE_FILEBIT() {
  if (FILE_HANDLE >= 0) host::dos::close(FILE_HANDLE);
  FILE_HANDLE = -1;
}

// Text mode, the message on the text screen, the end of the program.
[[noreturn]] void ERROR(const char* message) {
  CLOSE_FILEBIT();
  host::bios::set_video_mode(2);
  std::uint8_t* cells = host::bios::segment_memory(host::bios::kColorTextSegment);
  for (std::size_t i = 0; message[i] != '\0'; ++i) {
    cells[i * 2] = static_cast<std::uint8_t>(message[i]);
    cells[i * 2 + 1] = 0x07;
  }
  host::bios::set_cursor_position(0, 1);
  EXIT(1);
}

// One run of colours from a colour chunk: kept in the caller's palette in
// first-frame mode, so the display's colours stay as they are; otherwise
// straight to the DAC, 0-63 as they stand.
void UPDATEPALETTE(void*, int index, const std::uint8_t* rgb, int count) {
  if (FIRSTFRAME < 0) {
    std::memcpy(PALSEG + static_cast<std::size_t>(index) * 3, rgb,
                static_cast<std::size_t>(count) * 3);
    return;
  }
  host::vga::out_port(host::vga::kDacWriteIndexPort, static_cast<std::uint8_t>(index));
  for (int i = 0; i < count * 3; ++i) host::vga::out_port(host::vga::kDacDataPort, rgb[i]);
}

// Reads, times and draws one frame. False when a held key stopped it.
bool DRAWFRAME() {
  std::uint8_t* header = BUFFSEG + kFrameHeaderAt;
  ++g_frame;
  if (!READ_FILEBIT(header, codec::FRAME_HEADER_SIZE)) {
    note_damaged("the file ends before its frame header");
    ERROR("Error in .flc file.");
  }
  codec::FRAME_HEADER frame;
  const codec::FliStatus status = codec::fli_parse_frame_header(
      std::span<const std::uint8_t>(header, codec::FRAME_HEADER_SIZE), frame);
  if (status != codec::FliStatus::ok) {
    note_damaged(status == codec::FliStatus::frame_too_big
                     ? "a frame larger than 65,408 bytes"
                     : "a frame header that is not an FLI frame's");
    ERROR(codec::fli_status_message(status));
  }
  const std::size_t chunk_bytes = frame.FRAMEH_SIZE - codec::FRAME_HEADER_SIZE;
  if (!READ_FILEBIT(BUFFSEG + kChunksAt, chunk_bytes)) {
    note_damaged("the file ends inside the frame");
    ERROR("Error in .flc file.");
  }

  // The frame's time: counted from the previous frame's display, tested for a
  // held key at least once.
  for (;;) {
    if (!KBHIT()) return false;
    if (static_cast<std::int16_t>(VBLCOUNT.load()) >= static_cast<std::int16_t>(PLAYBACKSPEED))
      break;
    host::player_machine::idle();
  }
  VBLCOUNT.store(0);

  const codec::FliTarget target{host::vga::frame_buffer(), UPDATEPALETTE, nullptr};
  const codec::FliStatus drawn = codec::fli_decode_chunks(
      std::span<const std::uint8_t>(BUFFSEG + kChunksAt, chunk_bytes), frame.FRAMEH_CHUNKS, target);
  if (drawn != codec::FliStatus::ok) {
    note_damaged("a chunk runs past its frame or the screen");
    ERROR(codec::fli_status_message(drawn));
  }
  return true;
}

}  // namespace

bool DRAW_FLI(const char* name, std::uint8_t* buffer, std::uint8_t* palette, std::int16_t mode,
              std::uint16_t& frames) {
  PALSEG = palette;
  FIRSTFRAME = mode;
  std::uint16_t counter = 0;
  if (mode > 0) {
    // Resume the file a first-frame call left open: frames 2 to `mode`.
    assert(FILE_HANDLE >= 0 && "a resume call needs a first-frame call before it");
    if (FILE_HANDLE < 0) return true;
    counter = static_cast<std::uint16_t>(mode);
  } else {
    CLOSE_FILEBIT();  // a file a first-frame call left open and nobody resumed
    g_name = name;
    g_frame = 0;
    if (!OPEN_FILEBIT(name, buffer)) {
      player::note_dos_problem(g_name, "the animation cannot be opened");
      ERROR("Error opening file.");
    }
    if (!READ_FILEBIT(BUFFSEG, codec::FLI_HEADER_SIZE)) {
      player::note_problem(g_name + ": not an FLI file (shorter than the 128-byte header)");
      ERROR("Bad .flc file.");
    }
    codec::FLI_HEADER header;
    const codec::FliStatus status = codec::fli_parse_header(
        std::span<const std::uint8_t>(BUFFSEG, codec::FLI_HEADER_SIZE), header);
    if (status != codec::FliStatus::ok) {
      char magic[8];
      std::snprintf(magic, sizeof magic, "%04Xh", header.FLIH_MAGIC);
      player::note_problem(
          g_name + (status == codec::FliStatus::flc_file
                        ? ": an FLC animation (magic AF12h); the player shows FLI animations only"
                        : std::string(": not an FLI file (magic ") + magic + ", not AF11h)"));
      ERROR(codec::fli_status_message(status));
    }
    VBLCOUNT.store(0);
    counter = header.FLIH_FRAMES;
    PLAYBACKSPEED = header.FLIH_SPEED;
    if (!DRAWFRAME()) {
      CLOSE_FILEBIT();
      return false;
    }
    if (FIRSTFRAME < 0) {
      frames = counter;
      return true;
    }
  }
  while (--counter != 0) {
    if (!DRAWFRAME()) {
      CLOSE_FILEBIT();
      return false;
    }
  }
  CLOSE_FILEBIT();
  return true;
}
