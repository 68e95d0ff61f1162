#include "host/keyboard.h"

#include <array>

#include "host/clock.h"
#include "host/frontend.h"

namespace host::keyboard {
namespace {

constexpr int kQueueSize = 15;  // the BIOS buffer: 16 words, one always free

struct KeyboardState {
  std::array<KeyWord, kQueueSize> queue{};
  int head = 0;
  int count = 0;
  std::uint8_t shift = 0;
  ScanHandler scan_handler = nullptr;
};

KeyboardState& state() {
  static KeyboardState s;
  return s;
}

// Keys that only the enhanced services (10h, 11h) report: F11, F12 and the
// extended combinations with scan codes above 84h. The compatible services
// read and discard them.
bool enhanced_only(KeyWord key) {
  return (key >> 8) > 0x84;
}

// The compatible services give the grey cursor block's E0h character as 0.
KeyWord compatible_form(KeyWord key) {
  if ((key & 0xFF) == 0xE0 && (key >> 8) != 0) return static_cast<KeyWord>(key & 0xFF00);
  return key;
}

KeyWord pop() {
  KeyboardState& s = state();
  const KeyWord key = s.queue[static_cast<std::size_t>(s.head)];
  s.head = (s.head + 1) % kQueueSize;
  --s.count;
  return key;
}

// Drops enhanced-only keys from the front of the queue, as service 01h does.
void skip_enhanced() {
  KeyboardState& s = state();
  while (s.count > 0 && enhanced_only(s.queue[static_cast<std::size_t>(s.head)])) pop();
}

}  // namespace

bool key_waiting() {
  host::poll();
  skip_enhanced();
  return state().count > 0;
}

KeyWord peek_key() {
  skip_enhanced();
  const KeyboardState& s = state();
  if (s.count == 0) return 0;
  return compatible_form(s.queue[static_cast<std::size_t>(s.head)]);
}

KeyWord read_key() {
  for (;;) {
    skip_enhanced();
    if (state().count > 0) return compatible_form(pop());
    // Like the BIOS, sleep until the next timer tick or a key, whichever comes first.
    host::wait_input_until(bios_tick_time(bios_ticks() + 1));
  }
}

std::uint8_t shift_flags() {
  return state().shift;
}

void flush() {
  KeyboardState& s = state();
  s.head = 0;
  s.count = 0;
}

void push_key(KeyWord key) {
  KeyboardState& s = state();
  note_input();
  if (s.count >= kQueueSize) return;  // the BIOS beeps and drops the key
  s.queue[static_cast<std::size_t>((s.head + s.count) % kQueueSize)] = key;
  ++s.count;
}

void set_shift_flags(std::uint8_t flags) {
  state().shift = flags;
}

int queued_keys() {
  return state().count;
}

void set_scan_handler(ScanHandler handler) {
  state().scan_handler = handler;
}

bool scan_handler_installed() {
  return state().scan_handler != nullptr;
}

void push_scan(std::uint8_t code) {
  const ScanHandler handler = state().scan_handler;
  if (handler == nullptr) return;
  note_input();
  handler(code);
}

void reset() {
  KeyboardState& s = state();
  s = KeyboardState{};
}

}  // namespace host::keyboard
