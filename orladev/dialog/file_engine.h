// Inside the dialog engine: the steps of a file-selection dialog that
// dialog_execute, the field keys and the list strokes call. Not for applications.
#pragma once

#include "orladev/dialog/dialog.h"

// A new item of `type` at the end of the table (id and type set, the rest
// zero), or null with dialog_error -1 when the table is full.
DialogItem* dialog_new_item(DialogBox* dialog, int type);

// Where the program stood when a file dialog started.
struct DialogFilePlace {
  bool known = false;
  int drive = 0;
  char directory[DIALOG_BUFFER_CHARS + 1] = {};
};
// At the start of dialog_execute: note the place, then go to the directory
// the dialog shows.
DialogFilePlace dialog_file_enter(DialogBox* dialog);
// At its end: back to the noted place.
void dialog_file_leave(const DialogFilePlace& place);

// Enter on a file-name field: true when it was taken as a pattern (the file
// list now filtered by it), false when the dialog is to end.
bool dialog_file_pattern(DialogBox* dialog, DialogItem* field);
// Enter (or a double click) on the drive and directory list: changes to the
// directory or drive the field names.
void dialog_file_change(DialogBox* dialog, DialogItem* dir_list);
