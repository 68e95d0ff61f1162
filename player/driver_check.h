// The music-driver check: what a file must be before the player loads it.
//
// Loading a shared object runs code of it (initialisers, IFUNC resolvers) and
// of the libraries it names, before the player could look at the driver
// record. So the file is read and checked first, with bounded reads of our
// own over the bytes (no loader, no libelf), and only a file that passes is
// loaded. It must be:
//
//   - a regular file (checked on the descriptor that is read, and the same
//     file the name led to) of at most INTROPLAY_DRIVER_MAX_BYTES bytes;
//   - an ELF shared object (ET_DYN) of this machine: the host's class (64- or
//     32-bit), byte order and machine, ELF version 1, program headers of the
//     host's size inside the file, every PT_LOAD segment's file part inside
//     the file, and a PT_DYNAMIC segment inside the file;
//   - without initialisers or finalisers: no DT_INIT, no DT_FINI, and
//     DT_INIT_ARRAYSZ, DT_FINI_ARRAYSZ and DT_PREINIT_ARRAYSZ absent or zero;
//   - without code that runs while it is relocated: no IRELATIVE relocation
//     and no relocation against an IFUNC symbol of its own (DT_RELA, DT_REL
//     and DT_JMPREL tables inside the file);
//   - naming libraries only from the system's library path: DT_NEEDED names
//     without '/', no DT_RPATH and no DT_RUNPATH;
//   - exporting INTROPLAY_DRIVER_SYMBOL as the loader finds it (through
//     DT_GNU_HASH, else DT_HASH, in DT_SYMTAB / DT_STRTAB): a defined global
//     or weak data object at least as large as the record, whose bytes lie in
//     the file part of a writable PT_LOAD segment outside PT_GNU_RELRO (the
//     player fills the record's slots), and whose magic, version and size
//     there are INTROPLAY_DRIVER_MAGIC, INTROPLAY_DRIVER_VERSION and
//     sizeof(IntroplayMusicDriver).
//
// After loading, the player checks that the loader's symbol is the record
// checked here and that the entries are set. Then the first code of the
// driver that runs is an entry the player calls (init).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace player {

// What a passing check found.
struct DriverImage {
  std::uint64_t record_address = 0;  // the record's address relative to the load base
};

// Checks the bytes of a driver file. nullptr when they pass, else the reason
// (a short English phrase).
const char* check_driver_image(std::span<const std::uint8_t> file, DriverImage& image);

// Opens `host_path` without blocking, checks that it is the regular file the
// name leads to, no larger than the load region, reads it whole and checks
// its bytes. Returns the open descriptor (the caller loads the driver
// through it and closes it) or -1 with the reason in `why`.
int open_checked_driver(const std::string& host_path, DriverImage& image, const char*& why);

// Loads the file open_checked_driver passed through its descriptor `fd`
// (closed here), so that the loader maps the very file that was checked
// (RTLD_NOW | RTLD_LOCAL). nullptr when the loader refuses it.
void* load_checked_driver(int fd, const std::string& host_path);

}  // namespace player
