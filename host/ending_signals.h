// One handler for the signals that end a process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, and the faults SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL), shared
// by every part of the host that must tidy up when one arrives: the
// terminal is given back, the disk-state file removed, a video file ended.
//
// - The handler is installed once, at the first add(), over whatever was in
//   force then (a sanitizer's, the default). A request signal that was
//   ignored then (nohup) stays ignored: no handler is installed for it.
// - On a signal, the actions run newest first. Then the action that was in
//   force before is put back and the signal goes to it: raised again, or,
//   for a fault the kernel sent, by returning so the faulting instruction
//   runs again (a sanitizer then reports where it happened).
// - An action may hold the signal (kHold): the actions older than it do not
//   run and the process goes on. It must end the process later itself,
//   typically by remove() and raising the signal again, which then takes
//   its course through the remaining actions.
// - When the last action is removed, the earlier actions are put back where
//   this handler is still in force.
//
// Actions run inside a signal handler: they may only do what is safe there.
#pragma once

namespace host::ending_signals {

enum class Next { kGoOn, kHold };
using Action = Next (*)(int sig);

inline constexpr int kMostActions = 8;

// Adds `action`; its id for remove(), or -1 when kMostActions are in place.
int add(Action action);
void remove(int id);

// Is `sig` one of the signals handled here while an action is in place?
bool handled(int sig);

}  // namespace host::ending_signals
