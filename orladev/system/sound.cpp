#include "orladev/system/sound.h"

#include <cassert>
#include <cstring>

#include "codec/byte_order.h"
#include "host/dos.h"

SoundEntry SOUND_JUMP_TABLE[SOUND_ENTRIES] = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

std::uint8_t sound_initialized = 0;
// The block of the driver that SOUND_DRIVER_LOAD last checked and kept.
std::uint16_t loaded_segment = 0;

// The queue hold.
constexpr int kHoldMax = 8;
bool hold = false;
int held_count = 0;
std::int16_t held[kHoldMax];

int call(SoundEntryIndex entry, int argument) {
  const SoundEntry f = SOUND_JUMP_TABLE[entry];
  return f != nullptr ? f(argument) : 0;
}

// ---- the tone engine ---------------------------------------------------------
// Plays the sound table of the driver loaded at `segment`: a queued code
// starts its run of steps; every manager call (60 Hz) counts one tick off the
// step. Entry 1's record holds the sound table, entry 3's the steps; their
// forms were checked at load.

struct ToneEngine {
  std::uint16_t segment = 0;             // the driver in the jump table, 0 for none
  const std::uint8_t* sounds = nullptr;  // word n, then n x {first step, count}
  const std::uint8_t* steps = nullptr;   // word m, then m x {frequency, ticks}
  int step = -1;                         // step playing, -1 none
  int steps_left = 0;                    // steps of the sound after this one
  int ticks_left = 0;
  bool noise = false;  // what the manager last reported
  int speaker = 0;
  std::uint16_t lfsr = 0xACE1;
  std::uint32_t noise_calls = 0;
};
ToneEngine engine;

int step_frequency(int step) {
  return codec::get_le16(engine.steps + 2 + 4 * step);
}
int step_ticks(int step) {
  return codec::get_le16(engine.steps + 2 + 4 * step + 2);
}

void engine_silence() {
  engine.step = -1;
  engine.steps_left = 0;
  engine.ticks_left = 0;
  engine.speaker = 0;
}

void engine_start_step(int step) {
  engine.step = step;
  engine.ticks_left = step_ticks(step);
  const int frequency = step_frequency(step);
  engine.speaker = frequency == SOUND_STEP_NOISE ? -1 : frequency;
}

int engine_setup(int) {
  engine_silence();
  engine.noise = false;
  return engine.sounds != nullptr ? codec::get_le16(engine.sounds) : 0;
}

// Code 0 stops the sound playing; 1 to n start that sound. -1 for others.
int engine_queue(int code) {
  if (engine.sounds == nullptr) return -1;
  if (code == 0) {
    engine_silence();
    return 0;
  }
  if (code < 1 || code > codec::get_le16(engine.sounds)) return -1;
  const std::uint8_t* sound = engine.sounds + 2 + 4 * (code - 1);
  const int first = codec::get_le16(sound);
  const int count = codec::get_le16(sound + 2);
  if (count == 0) {
    engine_silence();
    return 0;
  }
  engine_start_step(first);
  engine.steps_left = count - 1;
  return 0;
}

int engine_shutdown(int) {
  engine_silence();
  return 0;
}

int engine_manager(int) {
  if (engine.step >= 0 && --engine.ticks_left <= 0) {
    if (engine.steps_left > 0) {
      --engine.steps_left;
      engine_start_step(engine.step + 1);
    } else {
      engine_silence();
    }
  }
  const bool noise = engine.speaker == -1;
  if (noise == engine.noise) return 0;
  engine.noise = noise;
  return noise ? 1 : -1;
}

int engine_noise(int) {
  // A 16-bit Galois shift register decides each speaker flip.
  const bool bit = (engine.lfsr & 1) != 0;
  engine.lfsr = static_cast<std::uint16_t>(engine.lfsr >> 1);
  if (bit) engine.lfsr ^= 0xB400;
  ++engine.noise_calls;
  return 0;
}

constexpr SoundEntry kEngineEntries[SOUND_ENTRIES] = {engine_setup, engine_queue, engine_shutdown,
                                                      engine_manager, engine_noise};

// ---- the driver file's form ----------------------------------------------------

// Checks a loaded image of `size` bytes, its words at 28h and 2Ah still
// relative to the image. Every record the engine reads must lie inside it.
bool image_valid(const std::uint8_t* image, std::uint32_t size) {
  if (size < SOUND_HEADER_SIZE) return false;
  if (std::memcmp(image, SOUND_DRIVER_MAGIC, sizeof SOUND_DRIVER_MAGIC) != 0) return false;
  if (codec::get_le16(image + SOUND_OFFSET_VERSION) != SOUND_DRIVER_VERSION) return false;
  const std::uint32_t entry_base = 16u * codec::get_le16(image + SOUND_OFFSET_ENTRY_SEGMENT);
  const std::uint32_t last_base = 16u * codec::get_le16(image + SOUND_OFFSET_LAST_SEGMENT);
  if (entry_base >= size || last_base > size) return false;

  auto record = [&](int entry, std::uint32_t& at) {
    at = entry_base + codec::get_le16(image + SOUND_OFFSET_ENTRIES + 2 * entry);
    return at + 2 <= size && codec::get_le16(image + at) == entry;
  };
  std::uint32_t at[SOUND_ENTRIES];
  for (int i = 0; i < SOUND_ENTRIES; ++i) {
    if (!record(i, at[i])) return false;
  }
  // Entry 3: the steps.
  const std::uint32_t steps = at[SOUND_ENTRY_MANAGER] + 2;
  if (steps + 2 > size) return false;
  const std::uint32_t m = codec::get_le16(image + steps);
  if (m > SOUND_MAX_STEPS || steps + 2 + 4 * m > size) return false;
  for (std::uint32_t i = 0; i < m; ++i) {
    if (codec::get_le16(image + steps + 2 + 4 * i + 2) == 0)
      return false;  // a step lasts a tick at least
  }
  // Entry 1: the sounds, each a run of steps that exist.
  const std::uint32_t sounds = at[SOUND_ENTRY_QUEUE] + 2;
  if (sounds + 2 > size) return false;
  const std::uint32_t n = codec::get_le16(image + sounds);
  if (n > 255 || sounds + 2 + 4 * n > size) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t first = codec::get_le16(image + sounds + 2 + 4 * i);
    const std::uint32_t count = codec::get_le16(image + sounds + 2 + 4 * i + 2);
    if (count != 0 && first + count > m) return false;
  }
  return true;
}

// Reads the whole file into `block` (at most `capacity` bytes). False when it
// cannot be opened as a file, is larger than a driver can be or than the
// block, or a read fails.
bool read_image(const char* name, std::uint8_t* block, std::uint32_t capacity,
                std::uint32_t& size) {
  host::dos::Handle handle = -1;
  if (!host::dos::open(name, host::dos::Access::kRead, handle)) return false;
  bool ok =
      host::dos::file_size(handle, size) && size <= SOUND_DRIVER_MAX_IMAGE && size <= capacity;
  std::size_t done = 0;
  if (ok) ok = host::dos::read(handle, block, size, done) && done == size;
  host::dos::close(handle);
  return ok;
}

}  // namespace

int SOUND_DUMMY(int) {
  return 0;
}

void sound_driver_null() {
  for (SoundEntry& entry : SOUND_JUMP_TABLE) entry = SOUND_DUMMY;
}

std::uint16_t SOUND_DRIVER_LOAD(const char* name) {
  if (name == nullptr) return 0;
  const std::uint16_t largest = host::dos::largest_free_block();
  if (largest <= 2) return 0;
  const std::uint16_t paragraphs = static_cast<std::uint16_t>(largest - 2);
  std::uint16_t segment = 0;
  std::uint16_t ignored = 0;
  if (!host::dos::allocate(paragraphs, segment, ignored)) return 0;
  std::uint8_t* block = host::dos::segment_pointer(segment);

  std::uint32_t size = 0;
  if (block == nullptr || !read_image(name, block, 16u * paragraphs, size) ||
      !image_valid(block, size)) {
    host::dos::free_block(segment);
    return 0;
  }
  // Relocation: the two segment words become absolute.
  const std::uint16_t entry_rel = codec::get_le16(block + SOUND_OFFSET_ENTRY_SEGMENT);
  const std::uint16_t last_rel = codec::get_le16(block + SOUND_OFFSET_LAST_SEGMENT);
  codec::set_le16(block + SOUND_OFFSET_ENTRY_SEGMENT,
                  static_cast<std::uint16_t>(entry_rel + segment));
  codec::set_le16(block + SOUND_OFFSET_LAST_SEGMENT,
                  static_cast<std::uint16_t>(last_rel + segment));

  const std::uint32_t needed = static_cast<std::uint32_t>(last_rel) +
                               (codec::get_le16(block + SOUND_OFFSET_LAST_SIZE) + 15u) / 16u + 8u;
  // The shrink must keep the whole image.
  if (needed > paragraphs || 16u * needed < size ||
      !host::dos::resize_block(segment, static_cast<std::uint16_t>(needed), ignored)) {
    host::dos::free_block(segment);
    return 0;
  }
  loaded_segment = segment;
  return segment;
}

void SOUND_DRIVER_INIT(std::uint16_t segment) {
  sound_initialized = 0xFF;
  if (segment == 0) return;
  // Only a block that the loader checked is read as a driver.
  assert(segment == loaded_segment);
  if (segment != loaded_segment) return;
  const std::uint8_t* image = host::dos::segment_pointer(segment);
  if (image == nullptr) return;
  const std::uint16_t entry_segment = codec::get_le16(image + SOUND_OFFSET_ENTRY_SEGMENT);
  const std::uint8_t* entries = host::dos::segment_pointer(entry_segment);
  if (entries == nullptr) return;
  engine = ToneEngine{};
  engine.segment = segment;
  engine.sounds =
      entries + codec::get_le16(image + SOUND_OFFSET_ENTRIES + 2 * SOUND_ENTRY_QUEUE) + 2;
  engine.steps =
      entries + codec::get_le16(image + SOUND_OFFSET_ENTRIES + 2 * SOUND_ENTRY_MANAGER) + 2;
  for (int i = 0; i < SOUND_ENTRIES; ++i) SOUND_JUMP_TABLE[i] = kEngineEntries[i];
}

void SOUND_DRIVER_REMOVE(std::uint16_t segment) {
  if (segment == 0) return;
  host::dos::free_block(segment);
  if (engine.segment == segment) engine = ToneEngine{};
  if (loaded_segment == segment) loaded_segment = 0;
  sound_driver_null();
}

int SOUND_INITIALIZED() {
  return sound_initialized;
}

void SOUND_QUEUE_HOLD() {
  hold = true;
}

void SOUND_QUEUE_FLUSH() {
  hold = false;
  const int count = held_count;
  held_count = 0;
  for (int i = 0; i < count; ++i) SOUND_QUEUE(held[i]);
}

int SOUND_SYSTEM_SETUP(int argument) {
  return call(SOUND_ENTRY_SETUP, argument);
}

int SOUND_QUEUE(int code) {
  if (!hold) return call(SOUND_ENTRY_QUEUE, code);
  if (held_count < kHoldMax) held[held_count++] = static_cast<std::int16_t>(code);
  return 0;
}

int SOUND_SYSTEM_SHUTDOWN(int argument) {
  return call(SOUND_ENTRY_SHUTDOWN, argument);
}

int sound_manager() {
  return call(SOUND_ENTRY_MANAGER, 0);
}

int SOUND_MAKE_NOISE() {
  return call(SOUND_ENTRY_NOISE, 0);
}

int sound_speaker() {
  return engine.speaker;
}

std::uint32_t sound_noise_calls() {
  return engine.noise_calls;
}
