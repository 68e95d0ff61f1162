// The player's run-time footing: start-up of the machine (INSTALL_LIB), the
// processor check, the keyboard interrupt handler and its key table, the
// joystick buttons, the critical-error and divide-error handlers, and the
// three ends of the program.
#pragma once

#include <cstdint>

// Key state table: entries 0-127 keys by scan code, 128-255 keys that came
// after an E0h prefix (at 128 + code). FFh up, 0 down. All FFh at start.
extern std::uint8_t KEYBOARD[256];
// FFh after an E0h prefix byte until the next scan code, else 0.
extern std::uint8_t TOKENFLG;
// Processor class found by CHECK386 (FLAG_386 is also 1 on an 80486).
extern std::uint16_t FLAG_86;
extern std::uint16_t FLAG_286;
extern std::uint16_t FLAG_386;
extern std::uint16_t FLAG_486;

// "$"-terminated messages for ERROR_EXIT.
extern const char NOT286[];
extern const char DIV_ERROR[];

// Start-up: critical-error and divide-error handlers, mode 13h (unless the
// display is in it already), keyboard handler, mouse reset, processor check
// (ERROR_EXIT with NOT286 below an 80286), joystick buttons.
void INSTALL_LIB();
void CHECK386();
void INSTALL_KEY();
void REMOVE_KEY();
// The keyboard interrupt handler: takes one scan byte.
void KEYINT(std::uint8_t code);
// True when any of entries 0-127 of KEYBOARD is not FFh.
bool KEYTEST();
// Success (true) when no key is held; failure (false) when one is.
bool KBHIT();
void RAWJOYREAD();

// Ends of the program. Each stops the music driver when one is installed,
// removes the keyboard handler and gives the divide-error vector back first.
// ERROR_EXIT: text mode 3, the message (up to its "$") on standard output, exit code 255.
[[noreturn]] void ERROR_EXIT(const char* message);
// Normal end. The display mode is the caller's business. Each end writes the
// problems noted during the show to standard error (player/problems.h); a
// normal end after one exits with 1 instead of 0.
[[noreturn]] void EXHIT(int code);
// End after an animation error: the animation player has already switched to a
// text mode and put its message on the text screen; that screen is handed to
// standard output as the console would keep it.
[[noreturn]] void EXIT(int code);

// Tests: replaces the process end (std::exit) by `hook`, which must not return
// (a test hook throws). nullptr restores the process end.
using PlayerExitHook = void (*)(int code);
void SET_PLAYER_EXIT_HOOK(PlayerExitHook hook);
// Tests: key table, prefix flag, processor flags and handlers back to their start state.
void RESET_SERVICES();
