// Tunes from note lists: a small text format of instruments, a tempo and
// notes, compiled into an IMF file (OPL2 register writes at 560 per second)
// that AdPlug, and with it the FM music driver, plays.
//
// The note list, one statement a line; a word starting with `#` starts a
// comment (inside a word `#` is a sharp):
//
//   title Morning Drive          shown by players (at most 60 characters)
//   author The kit               likewise
//   tempo 120                    quarter notes a minute, 20 to 600 (default 120)
//   instrument NAME b1 ... b11   eleven hex bytes, the OPL2 registers of a voice:
//                                modulator 20 40 60 80 E0, carrier 20 40 60 80 E0,
//                                then C0 (feedback and connection)
//   voice V NAME                 voice V (0 to 8, an OPL2 channel) plays NAME
//   V: NOTE NOTE ...             notes of voice V, added after those it has
//
// A note is a pitch and a length: `C4/4` is the C of octave 4 (middle C) for a
// quarter; `F#3/8` and `Bb2/2.` show sharps, flats and a dotted length. The
// length divides the whole note by 1, 2, 4, 8, 16, 32 or 64, or by 3, 6, 12,
// 24 or 48 for triplets (`/12` is a triplet eighth); a note without one keeps the voice's last
// length (a quarter at first). `R/4` is a rest. Octaves run from 0 to 7 (C0 to B7). Each note
// sounds for its length less a short gap (an eighth of it, at most a 32nd
// note), so repeated notes are heard apart. Voices run side by side from the
// start; the tune lasts as long as its longest voice, then starts again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tunes {

struct Instrument {
  std::string name;
  std::array<std::uint8_t, 11> regs{};
};

// Times and lengths count units of 1/384 whole note, which every length of
// the format, dotted or not, fills exactly.
constexpr std::uint64_t kUnitsPerWhole = 384;

struct Note {
  int midi = 0;  // 0 for a rest; 12 (C0) to 107 (B7)
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

struct Voice {
  int instrument = -1;  // index into Tune::instruments; -1 when the voice is not set up
  std::vector<Note> notes;
  std::uint64_t end = 0;
  int length_div = 4;  // the current length: whole / length_div, times 1.5 when dotted
  bool dotted = false;
};

struct Tune {
  std::string title;
  std::string author;
  int tempo = 120;
  std::vector<Instrument> instruments;
  std::array<Voice, 9> voices;
};

// Reads a note list. False with "line N: what" in `error` on the first fault.
bool parse(std::string_view text, Tune& tune, std::string& error);

// One register write of an IMF file and the wait after it, in 1/560 s.
struct ImfEntry {
  std::uint8_t reg = 0;
  std::uint8_t val = 0;
  std::uint16_t delay = 0;
};

constexpr int kImfRate = 560;

// The register writes of the tune, ready for an IMF file: the voices' set-up,
// then key-ons and key-offs at their times, ending so that the tune starts
// again exactly `length_ticks` after its start. No entry waits more than 28
// ticks (50 ms): longer waits continue in writes to the unused register 0, so
// that players stepping the tune at its refresh rate keep its times. False with a reason when the
// tune has no notes or is too long for the format.
bool compile(const Tune& tune, std::vector<ImfEntry>& entries, std::uint32_t& length_ticks,
             std::string& error);

// The bytes of an IMF file with a length word and a footer naming the title and author.
std::vector<std::uint8_t> imf_file(const std::vector<ImfEntry>& entries, const Tune& tune);

// OPL2 frequency number and block of a MIDI note (12 to 107).
void opl_pitch(int midi, int& fnum, int& block);

}  // namespace tunes
