#include "tools/tunes/notelist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace tunes {
namespace {

constexpr int kMaxNameChars = 32;
constexpr std::size_t kMaxTextChars = 60;
constexpr std::size_t kMaxNotes = 5000;  // three writes a note must fit the format's 16383 entries
constexpr std::size_t kMaxImfEntries = 0xFFFF / 4;
// The longest wait of one entry, 50 ms. A player that steps the tune at the
// rate its waits ask for, as AdPlug's hosts do, carries the rounding of one
// step into the next at the next step's rate; short steps keep that error to
// a few milliseconds over a tune (with waits of seconds it grows to tens).
constexpr std::uint32_t kMaxWait = 28;

// Where a comment starts: a `#` at the start of a word (inside one it is a sharp).
std::size_t comment_start(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  }
  return line.size();
}

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The rest of the line after the first word, without surrounding blanks.
std::string_view rest_after_keyword(std::string_view line, std::string_view keyword) {
  std::size_t at = line.find(keyword) + keyword.size();
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::size_t end = line.size();
  while (end > at && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  return line.substr(at, end - at);
}

bool small_number(std::string_view word, int low, int high, int& value) {
  if (word.empty() || word.size() > 4) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool hex_byte(std::string_view word, std::uint8_t& value) {
  if (word.empty() || word.size() > 2) return false;
  int v = 0;
  for (char c : word) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return false;
    v = v * 16 + d;
  }
  value = static_cast<std::uint8_t>(v);
  return true;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameChars) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool length_divisor(int d) {
  static constexpr int kDivisors[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
  return std::find(std::begin(kDivisors), std::end(kDivisors), d) != std::end(kDivisors);
}

// One note word (`C#4/8.`, `R/4`, `E5`) for `voice`; false with a reason.
bool parse_note(std::string_view word, Voice& voice, std::string& why) {
  std::size_t i = 0;
  int midi = 0;
  const char letter = word[i++];
  if (letter != 'R') {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (letter < 'A' || letter > 'G') {
      why = "a note starts with A to G, or R for a rest: \"" + std::string(word) + "\"";
      return false;
    }
    int semitone = kSemitone[letter - 'A'];
    if (i < word.size() && (word[i] == '#' || word[i] == 'b'))
      semitone += word[i++] == '#' ? 1 : -1;
    if (i >= word.size() || word[i] < '0' || word[i] > '7') {
      why = "a note needs an octave from 0 to 7: \"" + std::string(word) + "\"";
      return false;
    }
    midi = 12 * (word[i++] - '0' + 1) + semitone;
    if (midi < 12 || midi > 107) {
      why = "the note is outside C0 to B7: \"" + std::string(word) + "\"";
      return false;
    }
  }
  if (i < word.size()) {
    if (word[i] != '/') {
      why = "a length is written /N: \"" + std::string(word) + "\"";
      return false;
    }
    ++i;
    std::size_t digits_end = i;
    while (digits_end < word.size() && word[digits_end] >= '0' && word[digits_end] <= '9')
      ++digits_end;
    int d = 0;
    const bool dotted = digits_end + 1 == word.size() && word[digits_end] == '.';
    if (!(digits_end == word.size() || dotted) ||
        !small_number(word.substr(i, digits_end - i), 1, 64, d) || !length_divisor(d)) {
      why = "a length is /1, /2, /3, /4, /6, /8, /12, /16, /24, /32, /48 or /64, maybe dotted: \"" +
            std::string(word) + "\"";
      return false;
    }
    voice.length_div = d;
    voice.dotted = dotted;
  }
  std::uint64_t length = kUnitsPerWhole / static_cast<std::uint64_t>(voice.length_div);
  if (voice.dotted) length = length * 3 / 2;
  voice.notes.push_back(Note{midi, voice.end, length});
  voice.end += length;
  return true;
}

bool parse_line(std::string_view line, Tune& tune, std::size_t& notes, std::string& why) {
  const std::vector<std::string_view> w = words_of(line);
  if (w.empty()) return true;
  const std::string_view key = w[0];
  if (key == "title" || key == "author") {
    const std::string_view text = rest_after_keyword(line, key);
    if (text.size() > kMaxTextChars || !printable(text)) {
      why = std::string(key) + " is at most 60 printable characters";
      return false;
    }
    (key == "title" ? tune.title : tune.author) = std::string(text);
    return true;
  }
  if (key == "tempo") {
    if (w.size() != 2 || !small_number(w[1], 20, 600, tune.tempo)) {
      why = "tempo takes one number, 20 to 600 quarter notes a minute";
      return false;
    }
    return true;
  }
  if (key == "instrument") {
    if (w.size() != 13 || !valid_name(w[1])) {
      why = "instrument takes a name (letters, digits, _ and -, up to 32) and 11 hex bytes";
      return false;
    }
    Instrument ins;
    ins.name = std::string(w[1]);
    for (std::size_t b = 0; b < 11; ++b) {
      if (!hex_byte(w[2 + b], ins.regs[b])) {
        why = "not a hex byte: \"" + std::string(w[2 + b]) + "\"";
        return false;
      }
    }
    for (const Instrument& other : tune.instruments) {
      if (other.name == ins.name) {
        why = "instrument " + ins.name + " is defined twice";
        return false;
      }
    }
    tune.instruments.push_back(ins);
    return true;
  }
  if (key == "voice") {
    int v = 0;
    if (w.size() != 3 || !small_number(w[1], 0, 8, v)) {
      why = "voice takes a voice number, 0 to 8, and an instrument name";
      return false;
    }
    Voice& voice = tune.voices[static_cast<std::size_t>(v)];
    if (voice.instrument >= 0) {
      why = "voice " + std::to_string(v) + " is set up twice";
      return false;
    }
    for (std::size_t i = 0; i < tune.instruments.size(); ++i) {
      if (tune.instruments[i].name == w[2]) voice.instrument = static_cast<int>(i);
    }
    if (voice.instrument < 0) {
      why = "no instrument " + std::string(w[2]) + " (define it before the voice)";
      return false;
    }
    return true;
  }
  int v = 0;
  if (key.size() == 2 && key[1] == ':' && small_number(key.substr(0, 1), 0, 8, v)) {
    Voice& voice = tune.voices[static_cast<std::size_t>(v)];
    if (voice.instrument < 0) {
      why = "voice " + std::to_string(v) + " has no instrument (a voice line comes first)";
      return false;
    }
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (++notes > kMaxNotes) {
        why = "more than 5000 notes";
        return false;
      }
      if (!parse_note(w[i], voice, why)) return false;
    }
    return true;
  }
  why = "unknown statement \"" + std::string(key) + "\"";
  return false;
}

struct Event {
  std::uint32_t tick;
  int order;  // at one tick: set-up, key-offs, then frequencies and key-ons
  std::uint8_t reg, val;
};

std::uint32_t ticks_of(std::uint64_t units, int tempo) {
  // A whole note lasts 4 * 60 / tempo s, a unit 1/384 of it: 350 / tempo ticks of 1/560 s.
  const std::uint64_t t = units * 350;
  return static_cast<std::uint32_t>((2 * t + static_cast<std::uint64_t>(tempo)) /
                                    (2 * static_cast<std::uint64_t>(tempo)));
}

void push_entry(std::vector<ImfEntry>& entries, std::uint8_t reg, std::uint8_t val,
                std::uint32_t delay) {
  entries.push_back(ImfEntry{reg, val, static_cast<std::uint16_t>(std::min(delay, kMaxWait))});
  // A longer wait continues in writes to the unused register 0.
  for (delay -= entries.back().delay; delay > 0; delay -= entries.back().delay) {
    entries.push_back(ImfEntry{0, 0, static_cast<std::uint16_t>(std::min(delay, kMaxWait))});
  }
}

}  // namespace

bool parse(std::string_view text, Tune& tune, std::string& error) {
  tune = Tune{};
  std::size_t notes = 0;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, comment_start(line));
    std::string why;
    if (!parse_line(line, tune, notes, why)) {
      error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
  }
  return true;
}

void opl_pitch(int midi, int& fnum, int& block) {
  block = std::clamp(midi / 12 - 1, 0, 7);
  const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  fnum = static_cast<int>(std::lround(hz * static_cast<double>(1 << (20 - block)) / 49716.0));
  fnum = std::clamp(fnum, 0, 1023);
}

bool compile(const Tune& tune, std::vector<ImfEntry>& entries, std::uint32_t& length_ticks,
             std::string& error) {
  entries.clear();
  std::vector<Event> events;
  events.push_back(Event{0, 0, 0x01, 0x20});  // waveform select on
  events.push_back(Event{0, 0, 0x08, 0x00});
  std::uint64_t end_units = 0;
  bool any_note = false;
  for (std::size_t v = 0; v < tune.voices.size(); ++v) {
    const Voice& voice = tune.voices[v];
    if (voice.instrument < 0 || voice.notes.empty()) continue;
    end_units = std::max(end_units, voice.end);
    const auto channel = static_cast<std::uint8_t>(v);
    const auto op = static_cast<std::uint8_t>(v % 3 + (v / 3) * 8);
    const auto& r = tune.instruments[static_cast<std::size_t>(voice.instrument)].regs;
    static constexpr std::uint8_t kBases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 5; ++i) {
      events.push_back(
          Event{0, 0, static_cast<std::uint8_t>(kBases[i] + op), r[static_cast<std::size_t>(i)]});
      events.push_back(Event{0, 0, static_cast<std::uint8_t>(kBases[i] + op + 3),
                             r[static_cast<std::size_t>(5 + i)]});
    }
    events.push_back(Event{0, 0, static_cast<std::uint8_t>(0xC0 + channel), r[10]});
    for (const Note& note : voice.notes) {
      if (note.midi == 0) continue;
      any_note = true;
      int fnum = 0;
      int block = 0;
      opl_pitch(note.midi, fnum, block);
      const std::uint64_t gap = std::min<std::uint64_t>(note.length / 8, kUnitsPerWhole / 32);
      const std::uint32_t on = ticks_of(note.start, tune.tempo);
      const std::uint32_t off =
          std::max(on + 1, ticks_of(note.start + note.length - gap, tune.tempo));
      const auto high = static_cast<std::uint8_t>((block << 2) | (fnum >> 8));
      events.push_back(Event{on, 2, static_cast<std::uint8_t>(0xA0 + channel),
                             static_cast<std::uint8_t>(fnum & 0xFF)});
      events.push_back(Event{on, 3, static_cast<std::uint8_t>(0xB0 + channel),
                             static_cast<std::uint8_t>(high | 0x20)});
      events.push_back(Event{off, 1, static_cast<std::uint8_t>(0xB0 + channel), high});
    }
  }
  if (!any_note) {
    error = "the tune has no notes";
    return false;
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // The player steps past the last entry without waiting its delay, keeping
  // the wait before it: two closing entries one tick apart, ending one tick
  // before the tune's end, make the tune start again on time.
  length_ticks = std::max(ticks_of(end_units, tune.tempo), events.back().tick + 2);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::uint32_t next = i + 1 < events.size() ? events[i + 1].tick : length_ticks - 2;
    push_entry(entries, events[i].reg, events[i].val, next - events[i].tick);
  }
  push_entry(entries, 0, 0, 1);
  push_entry(entries, 0, 0, 0);
  if (entries.size() > kMaxImfEntries) {
    error = "the tune is too long for an IMF file (" + std::to_string(entries.size()) +
            " writes, at most " + std::to_string(kMaxImfEntries) + ")";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> imf_file(const std::vector<ImfEntry>& entries, const Tune& tune) {
  std::vector<std::uint8_t> out;
  const std::size_t bytes = entries.size() * 4;
  out.push_back(static_cast<std::uint8_t>(bytes & 0xFF));
  out.push_back(static_cast<std::uint8_t>(bytes >> 8));
  for (const ImfEntry& e : entries) {
    out.push_back(e.reg);
    out.push_back(e.val);
    out.push_back(static_cast<std::uint8_t>(e.delay & 0xFF));
    out.push_back(static_cast<std::uint8_t>(e.delay >> 8));
  }
  // Footer: 1Ah, then title, author and remarks, each ended by a zero.
  out.push_back(0x1A);
  for (const std::string& s : {tune.title, tune.author, std::string("made by mktune")}) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  return out;
}

}  // namespace tunes
