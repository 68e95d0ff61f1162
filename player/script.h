// The intro player's main program: the command tail, the script file and its
// interpreter, and the phase handlers that drive the picture routines.
#pragma once

#include <cstdint>

#include "player/pictures.h"

// ---- Command tail ----------------------------------------------------------------
extern char FILENAME[13];   // script file, at most 12 characters
extern char MUSICNAME[13];  // music-driver file, at most 12 characters
extern std::uint8_t TUNENUM;
extern std::uint8_t LEAVEMODE;  // '+' leaves the display as the show ended it

// ---- Script ------------------------------------------------------------------------
inline constexpr int kScriptBytes = 1000;
extern std::uint8_t SCRIPT[kScriptBytes];
extern std::uint16_t SCRIPT_LENGTH;
extern char PATHNAME[256];

using PhaseHandler = bool (*)();
extern PhaseHandler COMMAND;

// ---- Per-line settings (reset by GETOPTIONS) -----------------------------------
extern std::int16_t FADEINW;
extern std::int16_t FADEOUTW;
extern std::uint16_t PAUSEW;
extern std::uint8_t FADEIN_RED, FADEIN_GREEN, FADEIN_BLUE;
extern std::uint8_t FADEOUT_RED, FADEOUT_GREEN, FADEOUT_BLUE;
extern std::uint16_t FLIFADE;

// ---- Other player state -----------------------------------------------------------
extern std::uint8_t COLOUR_RED, COLOUR_GREEN, COLOUR_BLUE;
// PALSEG:PALOFF, the current picture's palette (0-63 scale).
extern std::uint8_t* PALSEGOFF;
extern std::uint8_t PALETTE[768];
extern RP_STRUC REALSCR;
inline constexpr int kWorkBytes = 0x10000;
extern std::uint8_t WORKSEG[kWorkBytes];

// ---- Routines -----------------------------------------------------------------------
// The whole program: does not return.
[[noreturn]] void START(const std::uint8_t* tail);
// Builds the command tail DOS would hand over for these arguments: a length
// byte, a blank, the arguments joined by single blanks, CR; cut at 127
// characters as DOS cuts it. `tail` has room for 129 bytes.
void MAKE_COMMAND_TAIL(int argc, const char* const* argv, std::uint8_t* tail);
// Parses the tail (length byte, text, CR). Returns the tail's length (0: none).
int INPUT_COMMLINE(const std::uint8_t* tail);
// Plays the script FILENAME; returns when it ends, fails or a key stops it.
void PLAYSCRIPT();

// Scanner over SCRIPT[0, SCRIPT_LENGTH). A position at or past SCRIPT_LENGTH
// reads as the end of the text (-1).
int SCAN_NOSPACE(int& pos);
bool SCAN_RANGE(int pos, char low, char high);
void NEXTLINE(int& pos);
// Copies the name to PATHNAME; false (nothing consumed beyond the name) when
// it is longer than 255 characters.
bool GETFILENAME(int& pos);
void GETEXTENSION();
void GETOPTIONS(int& pos);
bool GETCOLORS(int& pos, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
bool MATCHSTR(int& pos, const char* keyword, int length);
void GETDECNUMBER(int& pos, std::uint16_t& integer, std::uint16_t& fraction);
std::uint16_t GETINTEGER(int last, int count);
std::uint16_t GETFRACTION(int first, int count);
std::uint16_t MULTDEC(std::uint16_t integer, std::uint16_t fraction, std::uint16_t factor);

bool LOADFLI();
bool SHOWFLI();
bool SHOWLBM();
bool SHOWIMS();
bool SHOWERROR();
bool ERROR_LINE();
bool DOFADEIN();
bool DOPAUSE();
bool DOFADEOUT();
void SHIFTLBMPAL(std::uint8_t* palette);

// Tests: every global of this file back to its start state.
void RESET_SCRIPT_STATE();
