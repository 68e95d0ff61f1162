// The sound-driver interface: a jump table of five entries that the library
// calls, a stand-by entry, the driver loader, and a hold on the sound queue.
//
// A sound driver on this host is a data file (see "Sound drivers" in the
// README): SOUND_DRIVER_LOAD reads it into a DOS memory block and checks its
// form, and SOUND_DRIVER_INIT points the five entries at the library's tone
// engine, which plays the driver's sound table. No code is loaded from a file.
#pragma once

#include <cstdint>

// Every entry takes one 16-bit argument and gives a 16-bit result, which the
// five entry operations pass through unchanged.
using SoundEntry = int (*)(int argument);

enum SoundEntryIndex {
  SOUND_ENTRY_SETUP = 0,
  SOUND_ENTRY_QUEUE = 1,
  SOUND_ENTRY_SHUTDOWN = 2,
  SOUND_ENTRY_MANAGER = 3,
  SOUND_ENTRY_NOISE = 4,
  SOUND_ENTRIES = 5
};

// Null until sound_driver_null or SOUND_DRIVER_INIT fills it. Calling an
// entry that is still null does nothing and gives 0.
extern SoundEntry SOUND_JUMP_TABLE[SOUND_ENTRIES];

// The stand-by entry: does nothing, returns 0.
int SOUND_DUMMY(int argument);
// Points all five entries at SOUND_DUMMY.
void sound_driver_null();

// Loads a driver file (a DOS path). Returns the segment of its memory block,
// or 0 when memory is short, the file cannot be read or is not a driver, or
// the driver needs more memory than was free.
std::uint16_t SOUND_DRIVER_LOAD(const char* name);
// Marks the sound system initialised; with a segment, points the jump table
// at the driver loaded there (0 keeps the table as it is).
void SOUND_DRIVER_INIT(std::uint16_t segment);
// Frees the driver's block and makes every entry harmless again.
void SOUND_DRIVER_REMOVE(std::uint16_t segment);
// 255 once SOUND_DRIVER_INIT has run, else 0.
int SOUND_INITIALIZED();

// While held, queued sound codes are kept (up to 8; later ones are dropped);
// the flush releases the hold and queues the kept codes in order.
void SOUND_QUEUE_HOLD();
void SOUND_QUEUE_FLUSH();

// The five entry operations.
int SOUND_SYSTEM_SETUP(int argument);
int SOUND_QUEUE(int code);
int SOUND_SYSTEM_SHUTDOWN(int argument);
// At 60 Hz: positive switches the noise calls on, negative off, 0 leaves them.
int sound_manager();
int SOUND_MAKE_NOISE();

// ---- the data driver's form -----------------------------------------------------
// Little-endian words at these offsets of the file (= the loaded image).

inline constexpr char SOUND_DRIVER_MAGIC[8] = {'O', 'R', 'L', 'A', 'S', 'N', 'D', 0x1A};
inline constexpr int SOUND_DRIVER_VERSION = 1;
inline constexpr int SOUND_OFFSET_VERSION = 0x08;
inline constexpr int SOUND_OFFSET_ENTRY_SEGMENT = 0x28;  // paragraph, relocated at load
inline constexpr int SOUND_OFFSET_LAST_SEGMENT = 0x2A;   // paragraph, relocated at load
inline constexpr int SOUND_OFFSET_LAST_SIZE = 0x2C;      // bytes
inline constexpr int SOUND_OFFSET_ENTRIES = 0x32;        // five offsets in the entry segment
inline constexpr int SOUND_HEADER_SIZE = 0x3C;
// Largest driver image read (a driver is one 64 KB segment at most).
inline constexpr std::uint32_t SOUND_DRIVER_MAX_IMAGE = 0x10000;
// Step frequency that means noise (the noise calls run during it).
inline constexpr int SOUND_STEP_NOISE = 0xFFFF;
inline constexpr int SOUND_MAX_STEPS = 4096;

// What the stand-in engine drives: the speaker's tone in Hz, 0 when silent,
// -1 while it makes noise; and the number of noise calls made so far.
int sound_speaker();
std::uint32_t sound_noise_calls();
