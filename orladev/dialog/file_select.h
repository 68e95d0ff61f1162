// File selection: a file-name field, a three-column list of the files of the
// current directory that match the field's pattern, a list of its
// subdirectories followed by the drives, and a line showing the directory.
//
// Moving through the lists fills the field; Enter on a directory or drive (or
// a double click on it) changes to it; a pattern with * or ? confirmed with
// Enter filters the file list. While the dialog runs the current directory
// follows the user; dialog_execute puts the one it found back at the end.
//
// The caller owns the two name arrays: entries of 13 bytes (an 8.3 name and
// its terminating zero), with a capacity each. Names beyond a capacity are not
// shown.
#pragma once

#include <cstdint>

#include "orladev/dialog/dialog.h"

inline constexpr int DIALOG_NAME_BYTES = 13;
inline constexpr int DIALOG_FILENAME_WIDTH = 46;
inline constexpr int DIALOG_FILE_DIALOG_WIDTH = 61;

// Non-zero: Enter on a field holding * or ? ends the dialog instead of filtering.
extern std::int16_t dialog_wildcard_exits;

// Lists the names matching `pattern` (directories only when dirs_only is
// non-zero, else normal files) into the list's array, up to max_elements;
// `elements` becomes the number stored. Returns the DOS error that ended the
// search (18, no more files, normally).
int dialog_read_dir_to_list(int dirs_only, const char* pattern, DialogList* list);

// Adds the group to a dialog that has no list box yet. `path` is the
// directory to show first. Returns the file-name field, or null (the dialog
// as it was, dialog_error set).
DialogItem* dialog_add_filename(DialogBox* dialog, int x, int y, int rows, const char* prompt,
                                const char* initial, const char* path, char* files,
                                int file_capacity, char* dirs, int dir_capacity);

// A whole file dialog: title, the group, OK and Cancel. The OK button and
// the file-name field go into *ok_item and *name_item (when given).
DialogBox* dialog_file_create(int x, int y, int normal, int select, int hilite, DialogBox* storage,
                              const char* title, int rows, const char* initial, const char* path,
                              char* files, int file_capacity, char* dirs, int dir_capacity,
                              DialogItem** ok_item, DialogItem** name_item);

// The directory as the dialog shows it ("C:\GAME").
char* dialog_read_pathname(DialogBox* dialog);
// The field's text.
char* dialog_read_filename(DialogBox* dialog, DialogItem* field);
// The directory, a backslash and the field's text, in a static buffer that
// the next call overwrites.
char* dialog_read_filepath(DialogBox* dialog, DialogItem* field);
