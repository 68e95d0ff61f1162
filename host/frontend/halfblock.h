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
#include <vector>

#include "host/frontend.h"

namespace host {

// Null with a reason when standard input and output are not a terminal.
std::unique_ptr<FrontEnd> make_halfblock_frontend(std::string& error);

namespace halfblock {
// Terminal input bytes to PC scan codes (make codes only; E0h prefix for the
// cursor block). `consumed` tells how many bytes made up the key; 0 when the
// bytes are an incomplete escape sequence that needs more input. An unknown
// sequence is consumed and gives no codes.
std::vector<std::uint8_t> scan_codes_for(const std::uint8_t* bytes, std::size_t size,
                                         std::size_t& consumed);
}  // namespace halfblock

}  // namespace host
