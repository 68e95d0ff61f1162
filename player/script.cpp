#include "player/script.h"

#include <cstring>
#include <string>

#include "host/bios.h"
#include "host/dos.h"
#include "player/music.h"
#include "player/palette.h"
#include "player/problems.h"
#include "player/services.h"

char FILENAME[13];
char MUSICNAME[13] = "12345678.bin";
std::uint8_t TUNENUM = 0;
std::uint8_t LEAVEMODE = 0;

std::uint8_t SCRIPT[kScriptBytes];
std::uint16_t SCRIPT_LENGTH = 0;
char PATHNAME[256];
PhaseHandler COMMAND = ERROR_LINE;

std::int16_t FADEINW = -1;
std::int16_t FADEOUTW = -1;
std::uint16_t PAUSEW = 0;
std::uint8_t FADEIN_RED = 0, FADEIN_GREEN = 0, FADEIN_BLUE = 0;
std::uint8_t FADEOUT_RED = 0, FADEOUT_GREEN = 0, FADEOUT_BLUE = 0;
std::uint16_t FLIFADE = 0;

std::uint8_t COLOUR_RED = 0, COLOUR_GREEN = 0, COLOUR_BLUE = 0;
std::uint8_t PALETTE[768];
std::uint8_t* PALSEGOFF = PALETTE;
RP_STRUC REALSCR = {0xA000, 320, 200};
std::uint8_t WORKSEG[kWorkBytes];
PictureRoutines PICTURE_ROUTINES = {DRAW_FLI, READ_FILE, IFF2SCR, LOADIMS};

namespace {

constexpr int kEnd = -1;
constexpr int kCR = 0x0D;
constexpr int kLF = 0x0A;
constexpr int kCtrlZ = 0x1A;
constexpr char kNoTailMessage[] = "Error in script - You can figure out why yourself.$";

// The character at `pos`, or kEnd at and past the end of the text.
int at(int pos) {
  return pos >= 0 && pos < SCRIPT_LENGTH ? SCRIPT[pos] : kEnd;
}

bool is_line_end(int c) {
  return c == kCR || c == kLF;
}

void skip_line_ends(int& pos) {
  while (is_line_end(at(pos))) ++pos;
}

// Skips a word that no option rule takes: up to a blank, a line end, Ctrl-Z
// or the end of the text.
void skip_word(int& pos) {
  for (int c = at(pos); c != kEnd && c != ' ' && !is_line_end(c) && c != kCtrlZ; c = at(pos)) ++pos;
}

// Keyword comparison with the script's case rule: a character whose code,
// as a signed byte, is 61h or more has 20h taken off.
bool matches(const std::uint8_t* text, int available, const char* keyword, int length) {
  if (available < length) return false;
  for (int i = 0; i < length; ++i) {
    int c = static_cast<signed char>(text[i]);
    if (c >= 0x61) c -= 0x20;
    if (c != keyword[i]) return false;
  }
  return true;
}

bool read_number_ticks(int& pos, std::uint16_t& ticks) {
  if (!SCAN_RANGE(pos, '0', '9')) return false;
  std::uint16_t integer = 0;
  std::uint16_t fraction = 0;
  GETDECNUMBER(pos, integer, fraction);
  ticks = MULTDEC(integer, fraction, 70);
  return true;
}

// "FADEIN" / "FADEOUT" clause after the keyword: [number] [COLOR(r,g,b)].
void fade_clause(int& pos, std::int16_t& length, std::uint8_t& red, std::uint8_t& green,
                 std::uint8_t& blue) {
  length = 2;
  SCAN_NOSPACE(pos);
  std::uint16_t ticks = 0;
  if (read_number_ticks(pos, ticks)) {
    length = static_cast<std::int16_t>(ticks);
    SCAN_NOSPACE(pos);
  }
  if (MATCHSTR(pos, "COLOR", 5)) GETCOLORS(pos, red, green, blue);
}

// Reads the script file whole. False when it cannot be opened or read, or
// holds 1000 bytes or more (nothing is written past SCRIPT).
bool load_script() {
  host::dos::Handle handle = -1;
  if (FILENAME[0] == '\0') return false;
  if (!host::dos::open(FILENAME, host::dos::Access::kRead, handle)) {
    player::note_dos_problem(FILENAME, "the script cannot be opened");
    return false;
  }
  std::size_t got = 0;
  bool ok = host::dos::read(handle, SCRIPT, sizeof SCRIPT, got);
  if (!ok) {
    player::note_dos_problem(FILENAME, "the script cannot be read");
  } else if (got == sizeof SCRIPT) {
    ok = false;  // 1000 bytes or more: refused
    player::note_problem(std::string(FILENAME) + ": the script is too long (at most " +
                         std::to_string(sizeof SCRIPT - 1) + " bytes)");
  }
  host::dos::close(handle);
  if (!ok) return false;
  SCRIPT_LENGTH = static_cast<std::uint16_t>(got);
  return true;
}

}  // namespace

void MAKE_COMMAND_TAIL(int argc, const char* const* argv, std::uint8_t* tail) {
  int length = 0;
  for (int i = 0; i < argc; ++i) {
    if (length < 127) tail[1 + length++] = ' ';
    for (const char* s = argv[i]; *s != '\0' && length < 127; ++s) {
      tail[1 + length++] = static_cast<std::uint8_t>(*s);
    }
  }
  tail[0] = static_cast<std::uint8_t>(length);
  tail[1 + length] = kCR;
}

int INPUT_COMMLINE(const std::uint8_t* tail) {
  const int length = tail[0] > 127 ? 127 : tail[0];
  if (length == 0) return 0;
  const std::uint8_t* text = tail + 1;
  // The text ends at the CR DOS puts after it, or at the length.
  auto ch = [&](int i) { return i < length && text[i] != kCR ? static_cast<int>(text[i]) : kCR; };
  auto field = [&](int& i, char* out) {
    int n = 0;
    for (; ch(i) != ' ' && ch(i) != kCR; ++i, ++n) {
      if (n < 12) out[n] = static_cast<char>(ch(i));
    }
    if (n > 12) n = 0;  // longer than an 8.3 name: refused
    out[n] = '\0';
    return n;
  };
  int i = 1;                              // the blank that separated the program name
  if (field(i, FILENAME) == 0) return 0;  // no usable script name: as an empty tail
  if (ch(i) == ' ') {
    ++i;
    field(i, MUSICNAME);
  } else {
    MUSICNAME[0] = '\0';
  }
  while (ch(i) == ' ') ++i;
  if (ch(i) == kCR) {
    TUNENUM = 0;
    LEAVEMODE = kCR;
  } else {
    TUNENUM = static_cast<std::uint8_t>(ch(i) - 0x30);
    LEAVEMODE = static_cast<std::uint8_t>(ch(i + 1));
  }
  return length;
}

int SCAN_NOSPACE(int& pos) {
  while (at(pos) == ' ') ++pos;
  return at(pos);
}

bool SCAN_RANGE(int pos, char low, char high) {
  const int c = at(pos);
  if (c == kEnd) return false;
  const auto s = static_cast<signed char>(c);
  return s >= low && s <= high;
}

void NEXTLINE(int& pos) {
  for (int c = at(pos); c != kEnd; c = at(pos)) {
    ++pos;
    if (is_line_end(c)) break;  // a bare LF ends a line too
  }
}

bool GETFILENAME(int& pos) {
  int n = 0;
  for (int c = at(pos); c != kEnd && c != ' ' && !is_line_end(c) && c != kCtrlZ; c = at(pos)) {
    if (n == 255) {
      PATHNAME[0] = '\0';
      return false;
    }
    PATHNAME[n++] = static_cast<char>(c);
    ++pos;
  }
  PATHNAME[n] = '\0';
  if (at(pos) == ' ' || is_line_end(at(pos))) ++pos;
  return true;
}

void GETEXTENSION() {
  const int length = static_cast<int>(std::strlen(PATHNAME));
  COMMAND = ERROR_LINE;
  if (length < 4 || PATHNAME[length - 4] != '.') return;
  auto* extension = reinterpret_cast<std::uint8_t*>(PATHNAME + length - 3);
  if (matches(extension, 3, "FLI", 3)) {
    COMMAND = LOADFLI;
  } else if (matches(extension, 3, "LBM", 3)) {
    COMMAND = SHOWLBM;
  } else if (matches(extension, 3, "IMS", 2)) {
    COMMAND = SHOWIMS;
  } else if (matches(extension, 3, "GIF", 3)) {
    std::memcpy(extension, "LBM", 3);
    COMMAND = SHOWLBM;
  }
}

void GETOPTIONS(int& pos) {
  FADEINW = -1;
  FADEOUTW = -1;
  PAUSEW = 0;
  FADEIN_RED = FADEIN_GREEN = FADEIN_BLUE = 0;
  FADEOUT_RED = FADEOUT_GREEN = FADEOUT_BLUE = 0;
  FLIFADE = 0;
  for (;;) {
    const int c = SCAN_NOSPACE(pos);
    if (c == '/') {
      NEXTLINE(pos);
      break;
    }
    if (is_line_end(c)) break;
    if (c == kEnd || c == kCtrlZ) return;  // the line loop sees the end
    const int start = pos;
    if (MATCHSTR(pos, "-T", 2)) SCAN_NOSPACE(pos);
    if (MATCHSTR(pos, "FADEIN", 6))
      fade_clause(pos, FADEINW, FADEIN_RED, FADEIN_GREEN, FADEIN_BLUE);
    if (MATCHSTR(pos, "FADEOUT", 7)) {
      fade_clause(pos, FADEOUTW, FADEOUT_RED, FADEOUT_GREEN, FADEOUT_BLUE);
    }
    SCAN_NOSPACE(pos);
    if (MATCHSTR(pos, "-P", 2)) {
      SCAN_NOSPACE(pos);
      std::uint16_t ticks = 0;
      if (read_number_ticks(pos, ticks)) {
        PAUSEW = ticks;
        continue;
      }
    }
    if (MATCHSTR(pos, "-TYPE", 5)) SCAN_NOSPACE(pos);
    // A word no rule takes (what "-T" left of "-TYPE", "CUT", a misspelling)
    // would stop the loop from moving: it is skipped.
    if (pos == start) skip_word(pos);
  }
  skip_line_ends(pos);
}

bool GETCOLORS(int& pos, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  std::uint8_t* components[3] = {&COLOUR_RED, &COLOUR_GREEN, &COLOUR_BLUE};
  if (SCAN_NOSPACE(pos) != '(') return false;
  ++pos;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (SCAN_NOSPACE(pos) != ',') return false;
      ++pos;
    }
    if (!SCAN_RANGE(pos, '0', '9')) return false;
    std::uint16_t integer = 0;
    std::uint16_t fraction = 0;
    GETDECNUMBER(pos, integer, fraction);
    *components[i] = static_cast<std::uint8_t>(integer);
  }
  if (SCAN_NOSPACE(pos) != ')') return false;
  ++pos;
  red = COLOUR_RED;
  green = COLOUR_GREEN;
  blue = COLOUR_BLUE;
  return true;
}

bool MATCHSTR(int& pos, const char* keyword, int length) {
  const int available = pos >= 0 && pos < SCRIPT_LENGTH ? SCRIPT_LENGTH - pos : 0;
  if (!matches(SCRIPT + (available > 0 ? pos : 0), available, keyword, length)) return false;
  pos += length;
  return true;
}

void GETDECNUMBER(int& pos, std::uint16_t& integer, std::uint16_t& fraction) {
  const int first = pos;
  while (SCAN_RANGE(pos, '0', '9')) ++pos;
  integer = GETINTEGER(pos - 1, pos - first);
  fraction = 0;
  if (at(pos) == '.') {
    ++pos;
    const int fraction_start = pos;
    while (SCAN_RANGE(pos, '0', '9')) ++pos;
    fraction = GETFRACTION(fraction_start, pos - fraction_start);
  }
}

std::uint16_t GETINTEGER(int last, int count) {
  std::uint16_t value = 0;
  std::uint16_t place = 1;
  for (int i = 0; i < count; ++i) {
    value = static_cast<std::uint16_t>(value + (at(last - i) - '0') * place);
    place = static_cast<std::uint16_t>(place * 10);
  }
  return value;
}

std::uint16_t GETFRACTION(int first, int count) {
  std::uint32_t sum = 0;
  std::uint32_t divisor = 10;
  // Past the sixth place a digit adds less than 1/65536.
  for (int i = 0; i < count && i < 6; ++i, divisor *= 10) {
    sum += static_cast<std::uint32_t>(at(first + i) - '0') * 65536u / divisor;
  }
  return static_cast<std::uint16_t>(sum);
}

std::uint16_t MULTDEC(std::uint16_t integer, std::uint16_t fraction, std::uint16_t factor) {
  const std::uint32_t whole = static_cast<std::uint32_t>(factor) * integer;
  const std::uint32_t part = (static_cast<std::uint32_t>(factor) * fraction) >> 16;
  return static_cast<std::uint16_t>(whole + part);
}

bool LOADFLI() {
  bool ok = true;
  if (FADEINW >= 0) {
    std::uint16_t frames = 0;
    ok = PICTURE_ROUTINES.draw_fli(PATHNAME, WORKSEG, PALETTE, -1, frames);
    if (ok) {
      FLIFADE = frames;
      PALSEGOFF = PALETTE;
    }
  }
  COMMAND = SHOWFLI;
  return ok;
}

bool SHOWFLI() {
  std::uint16_t frames = 0;
  const bool ok = PICTURE_ROUTINES.draw_fli(PATHNAME, WORKSEG, PALETTE,
                                            static_cast<std::int16_t>(FLIFADE), frames);
  GETPALETTE(PALETTE);
  PALSEGOFF = PALETTE;
  COMMAND = SHOWERROR;
  return ok;
}

bool SHOWLBM() {
  std::uint16_t bytes = 0;
  if (PICTURE_ROUTINES.read_file(PATHNAME, WORKSEG, bytes) == 0) {
    player::note_dos_problem(PATHNAME, "the picture cannot be opened or read");
    return false;
  }
  const std::uint32_t offset = PICTURE_ROUTINES.iff2scr(WORKSEG, bytes, REALSCR);
  if (offset > kWorkBytes - 768u) {  // no palette inside the buffer
    player::note_problem(std::string(PATHNAME) + ": not an IFF picture the player can show (" +
                         IFF2SCR_REFUSAL + ")");
    return false;
  }
  SHIFTLBMPAL(WORKSEG + offset);
  PALSEGOFF = WORKSEG + offset;
  COMMAND = SHOWERROR;
  return true;
}

bool SHOWIMS() {
  std::uint8_t* palette = PICTURE_ROUTINES.loadims(PATHNAME, REALSCR, WORKSEG);
  if (palette == nullptr) {
    player::note_dos_problem(PATHNAME, "the imploded screen cannot be opened");
    return false;
  }
  SHIFTLBMPAL(palette);
  PALSEGOFF = palette;
  COMMAND = SHOWERROR;
  return true;
}

bool SHOWERROR() {
  return true;
}
bool ERROR_LINE() {
  return false;
}

bool DOFADEIN() {
  if (FADEINW < 0) return true;
  return FADEON(FADEIN_RED, FADEIN_GREEN, FADEIN_BLUE, static_cast<std::uint16_t>(FADEINW),
                PALSEGOFF);
}

bool DOPAUSE() {
  for (std::uint16_t i = 0; i < PAUSEW; ++i) {
    FRAME();
    if (!KBHIT()) return false;
  }
  return true;
}

bool DOFADEOUT() {
  if (FADEOUTW < 0) return true;
  return FADEOFF(PALSEGOFF, FADEOUT_RED, FADEOUT_GREEN, FADEOUT_BLUE,
                 static_cast<std::uint16_t>(FADEOUTW));
}

void SHIFTLBMPAL(std::uint8_t* palette) {
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(palette[i] >> 2);
}

void PLAYSCRIPT() {
  if (!load_script()) return;
  FADEON(0, 0, 0, 1, PALETTE);
  if (MUSICINSTALLED != 0) MUSIC_PLAY(TUNENUM);
  int pos = 0;
  for (;;) {
    if (pos >= SCRIPT_LENGTH) return;
    const int c = SCAN_NOSPACE(pos);
    if (c == kEnd || c == kCtrlZ) return;
    if (is_line_end(c)) {
      skip_line_ends(pos);
      continue;
    }
    if (c == '/') {
      NEXTLINE(pos);
      skip_line_ends(pos);
      continue;
    }
    if (!GETFILENAME(pos)) return;  // a name of 256 characters or more ends the script
    GETEXTENSION();
    if (COMMAND == ERROR_LINE) {
      player::note_problem(std::string(PATHNAME) +
                           ": not a file the player shows (.FLI, .LBM, .GIF as .LBM, .IM?)");
      return;
    }
    GETOPTIONS(pos);
    if (!COMMAND()) return;
    if (!DOFADEIN()) return;
    if (!COMMAND()) return;
    if (!DOPAUSE()) return;
    if (!DOFADEOUT()) return;
  }
}

void START(const std::uint8_t* tail) {
  const int length = INPUT_COMMLINE(tail);
  INITMUSIC();
  INSTALL_LIB();
  if (length == 0) ERROR_EXIT(kNoTailMessage);
  PLAYSCRIPT();
  MUSIC_STOP();
  if (LEAVEMODE != '+') host::bios::set_video_mode(3);
  EXHIT(0);
}

void RESET_SCRIPT_STATE() {
  std::memset(FILENAME, 0, sizeof FILENAME);
  std::strcpy(MUSICNAME, "12345678.bin");
  TUNENUM = 0;
  LEAVEMODE = 0;
  std::memset(SCRIPT, 0, sizeof SCRIPT);
  SCRIPT_LENGTH = 0;
  std::memset(PATHNAME, 0, sizeof PATHNAME);
  COMMAND = ERROR_LINE;
  FADEINW = FADEOUTW = -1;
  PAUSEW = 0;
  FADEIN_RED = FADEIN_GREEN = FADEIN_BLUE = 0;
  FADEOUT_RED = FADEOUT_GREEN = FADEOUT_BLUE = 0;
  FLIFADE = 0;
  COLOUR_RED = COLOUR_GREEN = COLOUR_BLUE = 0;
  std::memset(PALETTE, 0, sizeof PALETTE);
  PALSEGOFF = PALETTE;
}
