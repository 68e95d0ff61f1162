// Terminal key and mouse input: the bytes an xterm-like terminal sends,
// turned into BIOS key words and mouse reports. Pure: the terminal front end
// feeds it what it reads, tests feed it strings.
//
// Understood: printable ASCII and UTF-8 (mapped back to code page 437),
// control characters (Enter 0Dh and 0Ah, Tab, Backspace 7Fh and 08h, Ctrl +
// letter), Esc, Alt + key as ESC followed by the key, CSI and SS3 sequences for
// the cursor keys, Home/End (both forms), Ins/Del, PgUp/PgDn, F1-F12 (xterm,
// VT220 and Linux console forms, with Shift/Ctrl/Alt modifiers), Shift+Tab
// (ESC [ Z), and SGR mouse reports (ESC [ < b ; x ; y M/m). Sequences it does
// not know are swallowed whole.
//
// The terminal's answers to a front end's queries are replies, not keys:
// primary device attributes (ESC [ ? a ; b ... c), the kitty graphics answer
// (ESC _ G i=ID ; MESSAGE ESC \), and the window's size in pixels, a cell's
// size in pixels and the text area's size in cells (ESC [ 4|6|8 ; h ; w t).
// Every other string a terminal sends, DCS (ESC P), APC (ESC _), OSC (ESC ]),
// SOS (ESC X) and PM (ESC ^), up to its terminator ST (ESC \) or, for OSC,
// BEL, is swallowed whole. A string's introducer with nothing after it when
// the escape delay has passed is the Alt key it also is (ESC P: Alt+P).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard.h"

namespace host {

struct TerminalEvent {
  enum class Kind { kKey, kMouse, kReply };
  enum class Reply {
    kNone,
    kDeviceAttributes,
    kKittyGraphics,
    kWindowPixels,
    kCellPixels,
    kTextCells
  };
  enum class Action { kPress, kRelease, kMove };
  Kind kind = Kind::kKey;
  keyboard::KeyWord key = 0;       // kKey
  Action action = Action::kPress;  // kMouse
  int button = -1;                 // kMouse: 0 left, 1 right, 2 middle; -1 none (motion, or
                                   // a release that does not say which: all buttons)
  int column = 0;                  // kMouse: 0-based cell
  int row = 0;
  Reply reply = Reply::kNone;  // kReply
  // kDeviceAttributes: bit n set for each attribute n below 64 (4: sixel graphics).
  std::uint64_t attributes = 0;
  // kKittyGraphics: the image id and 1 when the message is OK. kWindowPixels,
  // kCellPixels: height, width. kTextCells: rows, columns.
  std::array<int, 2> values{};

  friend bool operator==(const TerminalEvent&, const TerminalEvent&) = default;
};

// Parses one input item at the start of `bytes`. Returns the number of bytes it
// takes; 0 when `bytes` is empty or holds only the start of a sequence that
// more bytes may complete (the caller waits for them, and after the escape delay
// calls again with `complete` set, which takes a lone ESC as the Esc key).
// `has_event` is false for items that produce nothing (unknown sequences,
// characters code page 437 lacks, mouse wheel reports).
std::size_t parse_terminal_input(std::string_view bytes, bool complete, TerminalEvent& event,
                                 bool& has_event);

// Convenience for tests and the front end: every event in `bytes`, taking a
// trailing incomplete sequence as complete.
std::vector<TerminalEvent> parse_all_terminal_input(std::string_view bytes);

// The byte stream's buffer: feed what read() returned, take events out; a
// sequence cut between two reads waits for the rest.
class TerminalInput {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // Takes every complete event; with `complete` also what is held back.
  void take(bool complete, std::vector<TerminalEvent>& out);
  // Bytes held back as the start of a sequence.
  bool holding() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

}  // namespace host
