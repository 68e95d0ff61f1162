// Terminal front end for the player's graphics screen: 24-bit colour cells,
// each showing two screen pixels one above the other with the upper half block
// (U+2580), the screen scaled to the terminal at a 4:3 aspect. Keys typed in the
// terminal become PC make codes; as terminals report no releases, a key counts
// as held for a short time (HOSTDOS_TERM_HOLD_MS, default 200 ms) after its
// last press, then its break code follows. Runs on the real clock and gives the
// terminal back as it found it on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/frontend.h"
#include "host/keyboard.h"

namespace host {

// Null with a reason when standard input and output are not a terminal.
std::unique_ptr<FrontEnd> make_halfblock_frontend(std::string& error);

namespace halfblock {
// The key that terminal input bytes stand for (a BIOS key word, 0 for bytes
// that stand for no key). `consumed` tells how many bytes made up the key; 0
// when the bytes are an incomplete escape sequence that needs more input. An
// unknown escape sequence is consumed whole.
keyboard::KeyWord key_for(const std::uint8_t* bytes, std::size_t size, std::size_t& consumed);
}  // namespace halfblock

}  // namespace host
