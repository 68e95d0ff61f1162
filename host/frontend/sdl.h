// SDL2 window front end for the player: the 320x200 screen scaled into a
// resizable window, shown at a 4:3 aspect (HOSTDOS_ASPECT=square shows square
// pixels), real key make and break events delivered as PC scan codes (E0h
// prefix for the extended keys). Closing the window counts as a held key (Esc
// goes down and never comes up). Mouse moves and buttons go to the mouse
// driver (640 x 200 virtual units over the picture). Runs on the real clock.
#pragma once

#include <memory>
#include <string>

#include "host/frontend.h"

namespace host {

// Null with a reason when SDL cannot open a window.
std::unique_ptr<FrontEnd> make_sdl_frontend(std::string& error);

}  // namespace host
