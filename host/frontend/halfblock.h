// The picture in 24-bit colour cells, each showing two screen pixels one above
// the other with the upper half block (U+2580), the screen scaled to the
// terminal at a 4:3 aspect and centred. Only the cells that changed since the
// last picture are sent; runs of cells need no cursor moves, and colours the
// terminal already has are not sent again.
#pragma once

#include <memory>
#include <string>

#include "host/frontend/terminal_player.h"

namespace host {

std::unique_ptr<TerminalPicture> make_halfblock_picture();

// The terminal player drawing cells whatever the terminal can do.
using HalfBlockOptions = TerminalPlayerOptions;
std::unique_ptr<FrontEnd> make_halfblock_frontend(const HalfBlockOptions& options,
                                                  std::string& error);

}  // namespace host
