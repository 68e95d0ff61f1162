#include "orladev/system/keys.h"

#include <cassert>

#include "host/keyboard.h"

namespace {

// Letters of the three Alt rows, by scan code from the row's first key.
constexpr struct {
  int first_code;
  const char* letters;
} kAltRows[] = {
    {0x110, "QWERTYUIOP"},
    {0x11E, "ASDFGHJKL"},
    {0x12C, "ZXCVBNM"},
};

}  // namespace

int keys_any() {
  return host::keyboard::key_waiting() ? 1 : 0;
}

int keys_get() {
  const host::keyboard::KeyWord word = host::keyboard::read_key();
  const int character = word & 0xFF;
  if (character != 0) return character;
  return 0x100 + (word >> 8);
}

void keys_flush() {
  while (keys_any() != 0) keys_get();
}

void keys_flush_buffer(KeyBuffer* buffer) {
  buffer->count = 0;
}

void keys_fill_buffer(KeyBuffer* buffer) {
  while (keys_any() != 0) keys_append_buffer(buffer, keys_get());
}

int keys_read_buffer(KeyBuffer* buffer) {
  if (buffer->count <= 0) return 0;
  const int key = buffer->keys[0];
  --buffer->count;
  for (int i = 0; i < buffer->count; ++i) buffer->keys[i] = buffer->keys[i + 1];
  return key;
}

int keys_append_buffer(KeyBuffer* buffer, int key) {
  if (buffer->count >= KEY_BUFFER_SIZE) return 0;
  // A count below 0 is an owner that never set its buffer up.
  assert(buffer->count >= 0);
  buffer->keys[buffer->count] = static_cast<std::int16_t>(key);
  return ++buffer->count;
}

int keys_insert_buffer(KeyBuffer* buffer, int key, int position) {
  if (buffer->count >= KEY_BUFFER_SIZE || position <= 0 || position >= buffer->count) return 0;
  for (int i = buffer->count; i > position; --i) buffer->keys[i] = buffer->keys[i - 1];
  buffer->keys[position] = static_cast<std::int16_t>(key);
  ++buffer->count;
  return position + 1;
}

void keys_stuff_buffer(KeyBuffer* buffer, const std::int16_t* list) {
  buffer->count = 0;
  while (buffer->count < KEY_BUFFER_SIZE && *list != 0) {
    buffer->keys[buffer->count++] = *list++;
  }
}

int keys_fix_alt(int key) {
  for (const auto& row : kAltRows) {
    int length = 0;
    while (row.letters[length] != '\0') ++length;
    if (key >= row.first_code && key < row.first_code + length) {
      return row.letters[key - row.first_code];
    }
  }
  if (key >= 'a' && key <= 'z') return key - 0x20;
  return key;
}
