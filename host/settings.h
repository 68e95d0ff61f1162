// The HOSTDOS_ settings: every environment variable the programs and the
// host layer read, parsed in one place from one table (name, accepted form,
// what is used when the value is not understood, parse function).
//
// A value that is malformed or out of range is reported on standard error in
// one line, and the setting's default is used:
//
//   HOSTDOS_MEMORY=700K: more than 618464 bytes; using 600K
//   HOSTDOS_IDLE=soon: expected seconds from 1 to 1000000; using 3600
//
// (the value, what is wrong with it, what is used instead). A line is
// printed once per process however often the settings are read. Control
// characters of a value are shown as \xNN, and a long value is cut.
//
// The one setting without a default is the drive map: a malformed
// HOSTDOS_DRIVES gives a line ending in "the program does not start" (see
// Settings::fatal), and the program ends with status 78. A mapped folder or
// disk image that does not exist is reported too, but is no error: it is a
// drive without a disk ("drive not ready"), as an empty floppy drive is.
//
// An empty value counts as unset, except for HOSTDOS_PATH (an empty DOS PATH)
// and HOSTDOS_CMDTAIL (an empty command tail).
//
//   HOSTDOS_DRIVES        LETTER=DIRECTORY;...         default C=<working directory>
//                         (a disk changer: A=/d1|/d2)
//   HOSTDOS_CWD           X:\DIR on a mapped drive     default: the working directory
//   HOSTDOS_FREE          LETTER=BYTES;...             default: the host's free space
//   HOSTDOS_MEMORY        bytes or K, 4096 to 618464   default 600K
//   HOSTDOS_UMB           bytes or K, at most 163840   default none
//   HOSTDOS_PATH          X:\DIR;...                   default: host PATH folders on drives
//   HOSTDOS_DISKSTATE     FILE                         (set for child programs)
//   HOSTDOS_CRITICAL_FD   0 to 1023                    (set for child programs)
//   HOSTDOS_CMDTAIL       any text                     (set for child programs)
//   HOSTDOS_VIDEO         sdl, term, png:DIR, video:FILE, none
//   HOSTDOS_MKV_CODEC     utvideo or ffv1              default utvideo
//   HOSTDOS_KEYS          a key script (host/frontend/key_script.h)
//   HOSTDOS_SNAPSHOT      FILE
//   HOSTDOS_IDLE          seconds from 1 to 1000000    default 3600
//   HOSTDOS_ESCDELAY      milliseconds from 0 to 10000 default 25
//   HOSTDOS_ASCII         1 or 0 (yes/no, on/off, true/false)  default 0
//   HOSTDOS_MOUSE         1 or 0 (yes/no, on/off, true/false)  default 1
//   HOSTDOS_CPU           8086 (or 86), 286, 386, 486  default 486
//   HOSTDOS_ASPECT        4:3 or square                default 4:3
//   HOSTDOS_TERM_HOLD_MS  milliseconds from 1 to 9999  default 200
//   HOSTDOS_TERM_GRAPHICS sixel, kitty, iterm, symbols, cells or auto  default auto
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::settings {

// Variable name -> value.
using Environment = std::map<std::string, std::string, std::less<>>;

// The HOSTDOS_ variables of this process.
Environment process_environment();

// ---- The values ---------------------------------------------------------------

inline constexpr int kDrives = 26;
inline constexpr std::uint32_t kMostConventionalMemory = 618464;  // what fits below A000h
inline constexpr std::uint32_t kMostUpperMemory = 163840;         // C800h to F000h
inline constexpr std::uint32_t kDefaultMemory = 600 * 1024;
// The least free memory the installers start in (their screen's windows and
// first dialogs, with room to spare); less is refused.
inline constexpr std::uint32_t kLeastConventionalMemory = 4 * 1024;
inline constexpr long long kMostFreeSpace = 1LL << 40;

// A drive map: per letter its disks in order, as given (host paths, not made
// absolute). No disks: the letter is not mapped. An empty string is an empty
// position of a disk changer; a drive with more than one entry is a changer.
using DriveMap = std::array<std::vector<std::string>, kDrives>;

enum class Video { kDefault, kSdl, kTerm, kPng, kVideoFile, kNone };
// The lossless picture codec of a .mkv export.
enum class MkvCodec { kUtVideo, kFfv1 };

struct VideoSetting {
  Video video = Video::kDefault;
  std::string target;  // the directory of png:, the file of video:
};

// What the front ends take: the headless run's and the terminal's settings.
struct FrontEndSettings {
  std::string keys;
  std::string snapshot;
  unsigned idle_seconds = 3600;
  int escape_delay_ms = 25;
  bool ascii = false;
  bool mouse = true;
};

struct Settings {
  std::optional<DriveMap> drives;  // nullopt: C is the working directory
  std::string fatal;  // set: the program does not start; the lines to print (a malformed drive
                      // map, a path that is no file or folder as its setting needs)
  std::string cwd;    // "" : none given
  std::array<long long, kDrives> free_space;  // -1: the host answers
  std::uint32_t memory = kDefaultMemory;
  std::uint32_t upper_memory = 0;
  std::optional<std::string> dos_path;
  std::string disk_state;
  int critical_fd = -1;
  std::optional<std::string> command_tail;
  VideoSetting video;
  std::string video_value;  // HOSTDOS_VIDEO as given ("" when unset or not understood)
  MkvCodec mkv_codec = MkvCodec::kUtVideo;
  FrontEndSettings front_end;
  int cpu = 486;  // 86, 286, 386 or 486
  bool square_pixels = false;
  int term_hold_ms = 200;
  // How the player draws its picture in a terminal; kAuto asks the terminal.
  enum class TermGraphics { kAuto, kCells, kSymbols, kSixel, kKitty, kIterm };
  TermGraphics term_graphics = TermGraphics::kAuto;
  // One line per setting that was not taken as given, and one for mapped
  // folders that are missing (without line breaks).
  std::vector<std::string> warnings;
  bool rejected = false;  // a value was not taken (its default is used)

  Settings() { free_space.fill(-1); }
};

// Parses every setting of `env`. Looks at the file system only to report
// mapped folders that do not exist and to check the paths of HOSTDOS_DISKSTATE,
// HOSTDOS_SNAPSHOT and HOSTDOS_VIDEO (without opening anything that could block).
Settings read(const Environment& env);

// ---- The settings of this process ---------------------------------------------

// Reads the process environment again, prints the warning lines not printed
// before on standard error, and keeps the result as current(). A child
// program (HOSTDOS_CRITICAL_FD given) prints none: its parent, whose settings
// it inherits, has printed them, and its standard error is the parent's
// capture of its console.
const Settings& load();
// The settings last loaded (loaded on first use).
const Settings& current();

// A warning line in the form above, for a check made where the setting is
// used (a front end the program does not have, a directory DOS cannot name).
std::string warning_line(std::string_view name, std::string_view value, std::string_view reason,
                         std::string_view instead);
// Prints `line` on standard error unless it was printed before.
void report(const std::string& line);

// ---- Host paths a setting names ----------------------------------------------
//
// Nothing a setting names is opened in a way that could block: a FIFO, a
// device or a socket where a file is wanted is refused, and so is a file
// where a folder is wanted. Settings::fatal then holds the line ("...: a
// FIFO, not a file; the program does not start").

// A file to be written (HOSTDOS_SNAPSHOT, video:FILE): "" when it is a
// regular file or does not exist in a folder that does; else the reason.
std::string output_file_problem(const std::string& path);
// A folder to write into (png:DIR): "" when it is one or does not exist.
std::string output_folder_problem(const std::string& path);
// Opens such a file for writing, emptied (made when missing), without ever
// waiting on it. The descriptor, or -1 with `reason`.
int open_output_file(const std::string& path, std::string& reason);

// ---- The parse functions of single settings -------------------------------------

// HOSTDOS_DRIVES. False with a reason when malformed.
bool parse_drive_map(std::string_view text, DriveMap& map, std::string& reason);
// HOSTDOS_FREE: per letter the bytes, -1 where none is given. False with a
// reason when malformed or a figure is more than kMostFreeSpace.
bool parse_free_space(std::string_view text, std::array<long long, kDrives>& free,
                      std::string& reason);
// HOSTDOS_MEMORY and HOSTDOS_UMB: "614400", "600K", "600k". nullopt when
// malformed or beyond 32 bits.
std::optional<std::uint32_t> parse_memory_size(std::string_view text);
// HOSTDOS_VIDEO without its default: false for anything but the five forms.
bool parse_video(std::string_view text, VideoSetting& video);

}  // namespace host::settings
