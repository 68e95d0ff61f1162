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
#include <map>
#include <string>
#include <vector>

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

// Keys typed in a terminal, held for a while: a press sends the key's make
// codes (unless it is held already) and holds it until `hold` after its last
// press; release_due() then sends the break codes.
class KeyHold {
 public:
  explicit KeyHold(Micros hold) : hold_(hold) {}
  // The scan bytes to send for a press at `now` (none when the key is held already).
  std::vector<std::uint8_t> press(keyboard::KeyWord key, Micros now);
  // The break codes of every key whose hold has run out by `now`.
  std::vector<std::uint8_t> release_due(Micros now);
  // When the next hold runs out; `otherwise` when no key is held.
  Micros next_release(Micros otherwise) const;

 private:
  Micros hold_;
  std::map<keyboard::KeyWord, Micros> held_;
};
}  // namespace halfblock

}  // namespace host
