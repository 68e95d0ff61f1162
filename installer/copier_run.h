// The copier run of an installation and the routines its console lines
// call while it runs.
#pragma once

#include <string>

extern int disk_message_showing;  // a disk prompt box covers the screen
extern int last_disk_progress;    // the last percentages shown (999 at start)
extern int last_install_progress;

// "A:" for the source drive.
std::string source_drive_argument();
// The copier's command tail: drive, target and switches ("A: C:\KVX\VRACE -cml1").
std::string copier_command_tail();
// RIVERER.EXE in the current directory when it is there, else on the source drive.
std::string copier_path(const std::string& drive_argument);

// Catches the copier's console output: its lines go to the routines below
// (window_restore_output ends it).
void trap_copier_output();

// Called for every printable character and carriage return: takes a disk
// prompt box away. Returns the character.
int process_incoming_char(int c);
// "Please" and "User" lines: a box that stays until the copier writes again.
void process_disk_message();
// "Error" lines: a box that waits for a key or a click.
void process_error_message();
// "Copying" and "Stream" lines: the name after the '>' in the file window.
void process_file_message();
// "Progress" lines: disk % after the first '%', installation % after the last.
void process_progress_message();
