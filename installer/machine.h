// The machine the installer runs on: the DOS world from the environment and
// the text front end (terminal, window or headless) the environment picks.
#pragma once

// Brings the machine up (the DOS world from HOSTDOS_DRIVES and friends, the
// front end from HOSTDOS_VIDEO); ends the program with a message when no
// front end can start.
void installer_start_machine(int argc, char** argv);
// Its two halves: the DOS world (nothing drawn or taken yet), then the front end.
void installer_start_dos(int argc, char** argv);
void installer_start_front_end(int argc, char** argv);
// The installer's own path as DOS sees it ("A:\INSTALL.EXE"). A program that
// lies outside every mapped drive counts as started from the current
// directory.
const char* installer_program_path();
