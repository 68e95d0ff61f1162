// A small sound driver of our own in the data form that SOUND_DRIVER_LOAD
// reads: built in memory, written where a test's DOS drive can see it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "orladev/system/sound.h"

namespace sound_test {

// One step: frequency in Hz (0 silence, SOUND_STEP_NOISE noise) and its length
// in 60-Hz ticks.
using Step = std::pair<int, int>;
using Sound = std::vector<Step>;

inline void put(std::vector<std::uint8_t>& image, std::size_t at, int value) {
  if (image.size() < at + 2) image.resize(at + 2);
  image[at] = static_cast<std::uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The driver image: the header, then the entry segment at paragraph 4 with
// the records of entries 0, 2, 4, 1 (the sounds) and 3 (the steps), then a
// last part of `work_bytes`.
inline std::vector<std::uint8_t> build_driver(const std::vector<Sound>& sounds,
                                              int work_bytes = 256) {
  std::vector<std::uint8_t> image(0x40, 0);
  for (int i = 0; i < 8; ++i) image[i] = static_cast<std::uint8_t>(SOUND_DRIVER_MAGIC[i]);
  put(image, SOUND_OFFSET_VERSION, SOUND_DRIVER_VERSION);
  const std::size_t base = 0x40;
  put(image, SOUND_OFFSET_ENTRY_SEGMENT, static_cast<int>(base / 16));
  std::size_t at = 0;
  for (int entry : {0, 2, 4}) {
    put(image, SOUND_OFFSET_ENTRIES + 2 * entry, static_cast<int>(at));
    put(image, base + at, entry);
    at += 2;
  }
  put(image, SOUND_OFFSET_ENTRIES + 2 * 1, static_cast<int>(at));
  put(image, base + at, 1);
  put(image, base + at + 2, static_cast<int>(sounds.size()));
  int first = 0;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    put(image, base + at + 4 + 4 * i, first);
    put(image, base + at + 6 + 4 * i, static_cast<int>(sounds[i].size()));
    first += static_cast<int>(sounds[i].size());
  }
  at += 4 + 4 * sounds.size();
  put(image, SOUND_OFFSET_ENTRIES + 2 * 3, static_cast<int>(at));
  put(image, base + at, 3);
  put(image, base + at + 2, first);
  std::size_t step_at = base + at + 4;
  for (const Sound& sound : sounds) {
    for (const Step& step : sound) {
      put(image, step_at, step.first);
      put(image, step_at + 2, step.second);
      step_at += 4;
    }
  }
  image.resize((image.size() + 15) / 16 * 16);
  put(image, SOUND_OFFSET_LAST_SEGMENT, static_cast<int>(image.size() / 16));
  put(image, SOUND_OFFSET_LAST_SIZE, work_bytes);
  return image;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sound_test
