// Headless front end that exports the show as a video file
// (HOSTDOS_VIDEO=video:FILE): the virtual clock and the scripted keys of the
// png front end, and every 70 Hz tick's picture of the mode 13h screen with
// the machine's sound written through VideoWriter (see video_writer.h for the
// formats). Frame n is the screen at the end of tick n, from tick 0.
//
// The file is finished on every way out: the end of the show and a key reach
// shutdown(); SIGINT, SIGTERM and SIGHUP finish it at the next wait and then
// end the process as the signal would have. A write error ends the run with
// exit status 1. Runs that take more than a second print a progress line on
// standard error.
#pragma once

#include <memory>
#include <string>

#include "host/frontend.h"

namespace host {

// False (null) with a reason naming the file when the file name has none of
// the accepted extensions or the file cannot be created. `tick_of` gives the
// frame a picture belongs to.
std::unique_ptr<FrontEnd> make_video_frontend(const std::string& path, TickOf tick_of,
                                              std::string& error);

}  // namespace host
