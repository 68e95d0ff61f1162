// File helpers: a probe for a file that never prompts for an empty floppy
// drive, and the clean-up of text lines read from or written to text files.
#pragma once

// -1 when the file can be opened for reading, else 0. A drive that is not
// ready answers 0 at once; other disk errors still reach the critical-error
// handler in force.
int fileio_exist(const char* path);
// Cuts the blanks (20h only) at the end of the text.
void fileio_purge_trailing_spaces(char* text);
// Ends the text at its last line-feed, if it has one.
void fileio_fix_lf_input(char* text);
// Appends a line-feed; the caller leaves room for it.
void fileio_fix_lf_output(char* text);
