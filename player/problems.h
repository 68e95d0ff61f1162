// What went wrong in a show, told to the user in words. The player's own ends
// keep the screen behaviour of the era (a message on the text screen, or none
// at all when a script or picture is missing); these lines say which file and
// why. They are kept while the show runs (the display may be a terminal) and
// written to standard error, one "introplay: ..." line each, at the end.
#pragma once

#include <string>

namespace player {

// Keeps `line` for the end of the program ("NAME: what is wrong").
void note_problem(std::string line);
// True once a problem has been noted since the start (or the last reset).
bool had_problem();
// Writes the kept lines to standard error and forgets them.
void write_problems();
// Forgets the kept lines and the noted state (tests).
void reset_problems();

// Keeps "NAME: WHAT (the last DOS error in words)" for a call that failed.
void note_dos_problem(const std::string& name, const char* what);

}  // namespace player
