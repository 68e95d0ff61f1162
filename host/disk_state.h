// The disk-changer state file: which disk each changer drive holds, shared by
// a program and the programs it starts (HOSTDOS_DISKSTATE).
//
// The file is text: a first line naming the process that made it, then one
// line per changer drive:
//
//   HOSTDOS-DISKS 4711 123456      (owner pid, its start time in clock ticks
//   A 2                             since boot, as /proc/PID/stat gives it)
//
// Rules:
// - Only the kit makes a state file: create() makes it exclusively (mode
//   0600, a name of its own under the folder given) with the owner line.
// - A path is only ever read or replaced when it is a state file: a regular
//   file of this user that begins with the owner line. A FIFO, a device, a
//   folder or any other file is refused, and is opened without blocking to
//   find that out; write() never replaces it.
// - A state file whose owner process is gone (a program killed before it
//   could remove its file) is removed by remove_stale().
#pragma once

#include <string>
#include <vector>

namespace host::disk_state {

// One changer drive's position: drive 0 = A.
struct Position {
  int drive = 0;
  int position = 0;
};

// The folder state files are made in: $TMPDIR, else /tmp.
std::string folder();

// Makes a new state file in `dir` (exclusively, mode 0600) owned by this
// process, holding `positions`. Its path, or "" with `reason` set.
std::string create(const std::string& dir, const std::vector<Position>& positions,
                   std::string& reason);

// Is `path` a state file (see the rules above)? False with `reason` ("a
// FIFO, not a file", "not made by this kit", ...).
bool check(const std::string& path, std::string& reason);

// The positions in the state file `path`; false (nothing read) when it is not
// a state file.
bool read(const std::string& path, std::vector<Position>& positions);

// Replaces the positions in the state file `path`, keeping its owner line
// (written to a new file beside it, then renamed over it). False, leaving
// `path` untouched, when `path` is not a state file.
bool write(const std::string& path, const std::vector<Position>& positions);

// Removes the state files in `dir` whose owner process has ended. Files that
// are not state files, or are another user's, are left alone. The number
// removed.
int remove_stale(const std::string& dir);

}  // namespace host::disk_state
