// Typing keys into the machine from sources that report presses only
// (terminals, key scripts): a key word into the BIOS buffer or, when a program
// has its own keyboard interrupt handler, the make codes at once and the break
// codes `hold` later, so a program that looks for held keys gets to see them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "host/clock.h"
#include "host/keyboard.h"

namespace host::keys {

class KeyTyper {
 public:
  explicit KeyTyper(Micros hold) : hold_(hold) {}
  // Types `key` at host::clock()'s now. A key whose break codes are still to
  // come is being repeated (a terminal's key repeat): its make codes go again,
  // as a keyboard's typematic repeat sends them, and its release moves to
  // `hold` after this press, so the key stays down while the repeat lasts.
  void type(keyboard::KeyWord key);
  // Delivers the break codes whose time has come on host::clock().
  void release_due();
  bool holding() const { return !pending_.empty(); }
  // When the next break codes are due (only while holding()).
  Micros next_release() const { return pending_.front().when; }

 private:
  struct Pending {
    Micros when;
    keyboard::KeyWord key;
    std::vector<std::uint8_t> codes;
  };
  std::deque<Pending> pending_;  // in the order they fall due
  Micros hold_;
};

}  // namespace host::keys
