// DOS's rules for names, as pure functions over text: which characters a
// name may hold, 8.3 names and the short forms of other host names, the
// device names, wildcard patterns in their 11-character FCB form, and the
// packed DOS date and time. The DOS world, the FAT reader, the copier and
// the disk-set tools all take them from here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace host::dos::names {

// Upper-cases ASCII letters; every other byte stays.
std::string upper(std::string_view text);

// A character DOS allows in a file name: letters, digits and
// `! # $ % & ' ( ) - @ ^ _ \` { } ~`.
bool name_char(unsigned char c);

// A byte DOS never lets into a directory entry's name: control bytes (below
// 20h) and `" * + , / : ; < = > ? [ \ ] |`. The 05h lead byte of an entry
// stands for E5h and is judged before this.
bool forbidden_in_entry(unsigned char c);

// A plain 8.3 name: 1-8 name characters, optionally a dot and 1-3 more.
bool valid_83(std::string_view name);

// The DOS name a host name is listed under when it is a plain 8.3 name (its
// upper-case form); "" when it needs a short form.
std::string dos_name_of(std::string_view host_name);

// Cuts a path component to 8.3 and upper-cases it, as DOS does with a name
// it is given; false when it holds characters DOS does not allow (`*` and
// `?` allowed on request), more than one dot or no name before the dot.
bool normalize_component(std::string_view part, bool allow_wildcards, std::string& out);

// The short form number `number` of a host name that is no plain 8.3 name:
// up to six of its name characters, '~' and the number, then up to three
// characters of its extension ("Long name.text", 1 -> "LONGNA~1.TEX").
std::string short_form(std::string_view host_name, int number);

// Could `dos_name` be a short form: characters, '~', a number, then the
// extension if any?
bool could_be_short_form(std::string_view dos_name);

// The DOS devices: NUL; CON; AUX, PRN, COM1-COM4 and LPT1-LPT3 (ports with
// nothing attached). A device name holds with any extension.
enum class Device { kNone, kNul, kCon, kPort };
// The device a single path component names (any case).
Device device_of(std::string_view component);

// The 11-character FCB form of a name or pattern: name padded to 8,
// extension to 3, '*' filling the rest of its field with '?', upper case.
// "." and ".." stay as they are.
void to_fcb(std::string_view name, char out[11]);
// Do the FCB forms of a pattern and a name match ('?' matches any one)?
bool fcb_match(const char pattern[11], const char name[11]);
// A DOS wildcard pattern against a name.
bool wildcard_match(std::string_view pattern, std::string_view name);

// DOS dates run from 1980 to 2107 in two-second steps.
struct Stamp {
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};
// Packs a broken-down time (as localtime gives it); before 1980 becomes
// 1980-01-01 00:00:00, after 2107 2107-12-31 23:59:58.
Stamp pack(const std::tm& tm);
// Unpacks into a broken-down time (tm_isdst -1, for mktime).
std::tm unpack(Stamp stamp);
// The local-time stamp of a host time in seconds.
Stamp stamp_of(std::time_t seconds);

}  // namespace host::dos::names
