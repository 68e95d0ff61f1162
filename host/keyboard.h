// The keyboard as the BIOS (interrupt 16h) and the keyboard interrupt (9)
// present it. Front ends push keys in; the kit reads them out.
#pragma once

#include <cstdint>

namespace host::keyboard {

// BIOS key word: scan code in the high byte, character in the low byte
// (0 or E0h for keys without a character).
using KeyWord = std::uint16_t;

// Service 01h: is a key waiting? Takes waiting input from the front end first; never blocks.
bool key_waiting();
// The waiting key without removing it; 0 when none.
KeyWord peek_key();
// Service 00h: the next key, waiting (front end pumped, no busy loop) until one comes.
KeyWord read_key();
// Service 02h: shift flags (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt).
std::uint8_t shift_flags();
// Drop every waiting key.
void flush();

// Front-end side: queue a key (the BIOS buffer holds 15; more are dropped) and set the shift state.
void push_key(KeyWord key);
void set_shift_flags(std::uint8_t flags);
// Keys in the BIOS buffer now (0 to 15), enhanced-only keys included.
int queued_keys();

// Raw make/break scan codes (the player's own keyboard interrupt). An extended
// key arrives as E0h followed by its code; a break code has bit 7 set.
using ScanHandler = void (*)(std::uint8_t code);
// Installs the interrupt-9 handler; nullptr gives the keyboard back to the BIOS.
void set_scan_handler(ScanHandler handler);
// Front-end side: deliver one scan byte (to the handler if one is installed).
void push_scan(std::uint8_t code);
// Is an interrupt-9 handler installed? Front ends then deliver make/break codes
// instead of key words.
bool scan_handler_installed();

// Empties the queue and removes the handler (tests).
void reset();

}  // namespace host::keyboard
