// Headless graphics front end for the player: virtual clock, no input. With a
// directory it writes DIR/NNNNNN.png for every 70 Hz tick at whose end the
// mode 13h screen or its palette differs from the last picture written (NNNNNN
// is the tick number, six digits); 320x200 RGB, one pixel per screen pixel,
// each 6-bit DAC component v shown as (v * 255 + 31) / 63. Without a
// directory ("none") it writes nothing.
#pragma once

#include <memory>
#include <string>

#include "host/frontend.h"

namespace host {

// `dir` empty: the "none" front end. False (null) with a reason when the
// directory cannot be made. `tick_of` numbers the pictures.
std::unique_ptr<FrontEnd> make_png_frontend(const std::string& dir, TickOf tick_of,
                                            std::string& error);

// Writes one 320x200 RGB picture of `pixels` in the colours of `dac` (0-63 scale).
// False with a reason when the file cannot be written.
bool write_screen_png(const std::string& path, const std::uint8_t* pixels,
                      const std::uint8_t (*dac)[3], std::string& error);

}  // namespace host
