// The source drive and target directory of an installation.
#pragma once

// -1 when determine_target_path must still show the invalid-path alert,
// 0 when the user has been told already or has answered.
extern int validation_error;

// The floppy drive dialog: 0 with source_drive set, -1 when cancelled.
int determine_source_drive();
// The target dialog, repeated until a valid path or a cancel: 0 with
// target_path set (upper case, no trailing backslash), -1 when cancelled.
int determine_target_path();
// Checks target_path and makes its directories: -1 valid, 0 not valid.
int validate_target_path();
// Makes every directory along `path` (changed in place and given back as
// it came, without a trailing backslash; the buffer needs room for one
// more character): 0 when they all exist, -1 on the first that cannot be made.
int grind_out_directories(char* path);
