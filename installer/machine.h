// The machine the installer runs on: the DOS world from the environment and
// the text front end (terminal, window or headless) the environment picks.
#pragma once

// Brings the machine up; ends the program with a message when no front end
// can start. `argv0` is the host path the program was started by.
void installer_start_machine(const char* argv0);
// The installer's own path as DOS sees it ("A:\INSTALL.EXE"). A program that
// lies outside every mapped drive counts as started from the current
// directory.
const char* installer_program_path();
