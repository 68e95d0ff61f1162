// The critical-error box: a dialog in place of DOS's "Abort, Retry, Fail?"
// prompt (int 24h), offering the answers DOS allows for the error.
#pragma once

// Answers of DIALOG_CRITICAL_ERROR_HANDLER, as DOS takes them in AL.
inline constexpr int CRITICAL_IGNORE = 0;
inline constexpr int CRITICAL_RETRY = 1;
inline constexpr int CRITICAL_ABORT = 2;
inline constexpr int CRITICAL_FAIL = 3;

// Installs the box as the critical-error handler and saves the one before it
// (trapping twice keeps the first one saved).
void dialog_trap_critical();
// Puts the saved handler back; does nothing when the box is not installed.
void dialog_restore_critical();
// ax: AH the flags (bit 0 writing; bits 3, 4, 5: Fail, Retry, Ignore
// allowed), AL the drive; low byte of di: the error code. Shows the box and
// returns the answer chosen (Abort when the box cannot be made).
int DIALOG_CRITICAL_ERROR_HANDLER(int ax, int di);
