// Keyboard input as 16-bit key codes: the character (1-255) for keys that
// produce one, 100h + the scan code for the others, 0 for no key. A small
// key buffer lets input loops take every waiting key once per cycle.
#pragma once

#include <cstdint>

inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_SPACE = 32;
inline constexpr int KEY_SHIFT_TAB = 0x10F;
inline constexpr int KEY_F1 = 0x13B;
inline constexpr int KEY_HOME = 0x147;
inline constexpr int KEY_UP = 0x148;
inline constexpr int KEY_PGUP = 0x149;
inline constexpr int KEY_LEFT = 0x14B;
inline constexpr int KEY_RIGHT = 0x14D;
inline constexpr int KEY_END = 0x14F;
inline constexpr int KEY_DOWN = 0x150;
inline constexpr int KEY_PGDN = 0x151;
inline constexpr int KEY_INS = 0x152;
inline constexpr int KEY_DEL = 0x153;

inline constexpr int KEY_BUFFER_SIZE = 32;

struct KeyBuffer {
  std::int16_t keys[KEY_BUFFER_SIZE];  // oldest first
  std::int16_t count;                  // 0 to 32
};

int keys_any();
int keys_get();
void keys_flush();
void keys_flush_buffer(KeyBuffer* buffer);
void keys_fill_buffer(KeyBuffer* buffer);
int keys_read_buffer(KeyBuffer* buffer);
int keys_append_buffer(KeyBuffer* buffer, int key);
int keys_insert_buffer(KeyBuffer* buffer, int key, int position);
// Loads the buffer from a list of key codes ended by 0 (at most 32 are kept).
void keys_stuff_buffer(KeyBuffer* buffer, const std::int16_t* list);
// Alt+letter and lower-case letters become the upper-case hot-key letter.
int keys_fix_alt(int key);
