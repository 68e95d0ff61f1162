// The headless front end: no display, a scripted user and the virtual clock.
//
// The script is a list of steps: keys, mouse moves and clicks (in text cells),
// a disk change, pauses. A step normally goes in when the program next waits
// for something (a blocking key read, a wait for the next tick) and the step
// before it has been taken: its key read from the BIOS buffer, its mouse
// change seen by a status call (or one second of virtual time has passed).
// A pause makes the next step wait until that much virtual time has passed
// since the step before. Steps placed at an absolute time go in when the
// clock reaches it, whatever the program does.
//
// While the program waits and nothing is due, the clock jumps to the next
// step's time or to the deadline of the wait. While it merely waits for a
// program it started, the clock follows the child's real time instead
// (host::pass_child_time), and only steps placed at an absolute time go in:
// the others wait until the program asks for input (a prompt it raises
// from the child's output, a critical-error box) or the child does (a key
// read of the child's, which the program waits out as its own). When the script is
// used up and the program goes on waiting for input for the idle timeout (one
// hour of virtual time by default, not counting the time spent waiting for a
// child), the idle handler runs; the default one prints a
// message naming the screen's first lines to stderr and ends the run with exit
// status 124 (a stuck program fails instead of hanging).
//
// With an interrupt-9 handler installed, a key goes in as its make codes and
// its break codes follow 100 ms later, so a program that checks for held keys
// sees it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontend.h"
#include "host/frontend/key_script.h"
#include "host/frontend/key_typer.h"
#include "host/frontend/keymap.h"
#include "host/keyboard.h"

namespace host {

class HeadlessFrontEnd final : public FrontEnd {
 public:
  static constexpr Micros kDefaultIdleTimeout = 3600ull * 1000000;
  static constexpr Micros kKeyHold = 100 * 1000;
  static constexpr Micros kObserveTimeout = 1000 * 1000;

  HeadlessFrontEnd();
  ~HeadlessFrontEnd() override;

  void present() override;
  void pump(Micros deadline) override;
  void pump_for_child() override;
  void shutdown() override;

  // --- The script -------------------------------------------------------
  void key(keyboard::KeyWord key);
  // Each character of UTF-8 text becomes its key (code page 437; characters
  // it lacks are skipped). "\n" and "\r" type Enter.
  void text(std::string_view utf8);
  void pause(Micros us);
  void key_at(Micros when, keyboard::KeyWord key);
  // Moves with the buttons held as they are (a drag while pressed).
  void mouse_move(int column, int row);
  void mouse_press(int column, int row, int buttons = 1);
  void mouse_release(int column, int row);
  // Press at the next wait, release at the one after.
  void click(int column, int row, int buttons = 1);
  // Press and release together at the next wait, as a terminal may report a
  // fast click.
  void quick_click(int column, int row, int buttons = 1);
  // The front end's "next disk" key (F12): calls the disk-change handler.
  void disk_change();
  // Adds the steps of a key script (the HOSTDOS_KEYS syntax). On a syntax error
  // nothing is added and `error` says what and where.
  bool add_script(std::string_view script, std::string& error);
  // Every step has gone in.
  bool script_done() const { return steps_.empty() && !typer_.holding(); }
  std::size_t steps_left() const { return steps_.size(); }

  void set_idle_timeout(Micros us) { idle_timeout_ = us; }
  void set_idle_handler(std::function<void()> handler) { idle_handler_ = std::move(handler); }

  // --- The screen ---------------------------------------------------------
  // One row as UTF-8 (code page 437 glyphs), trailing blanks kept.
  std::string row_text(int y) const;
  // Every row, trailing blanks removed, each ended by "\n".
  std::string screen_text() const;
  std::uint8_t char_at(int x, int y) const;
  std::uint8_t attr_at(int x, int y) const;
  int rows() const;
  // present() calls, and those that found the screen different from the last.
  int presents() const { return presents_; }
  int changed_presents() const { return changed_presents_; }

  // At shutdown, write the screen text (as screen_text()) to this file.
  void set_snapshot_path(std::string path) { snapshot_path_ = std::move(path); }

 private:
  using Kind = ScriptStep::Kind;
  struct Step {
    Kind kind = Kind::kKey;
    keyboard::KeyWord key = 0;
    int x = 0;  // virtual units
    int y = 0;
    int buttons = 0;           // -1: keep the buttons held now
    bool release_too = false;  // the release follows in the same delivery
    Micros delay = 0;          // after the previous step went in
    bool absolute = false;     // at `when`, whether the program waits or not
    Micros when = 0;
  };

  void add(Step step);
  // Virtual time, less what passed while the program waited for a child.
  static Micros input_time();
  // Delivers the steps placed at an absolute time that are due.
  void deliver_absolute_due();
  void add_mouse(int column, int row, int buttons, bool release_too);
  bool previous_taken() const;
  void deliver(const Step& step);
  void on_idle();
  // Has the screen changed since the last call? (Keeps a copy to compare.)
  bool screen_changed();

  std::deque<Step> steps_;
  keys::KeyTyper typer_{kKeyHold};
  Micros pending_delay_ = 0;
  Kind last_kind_ = Kind::kKey;
  bool any_delivered_ = false;
  Micros last_delivery_ = 0;
  std::uint64_t status_reads_at_delivery_ = 0;
  int polls_without_wait_ = 0;
  Micros idle_since_ = 0;  // input_time()
  Micros idle_timeout_ = kDefaultIdleTimeout;
  std::function<void()> idle_handler_;
  int presents_ = 0;
  int changed_presents_ = 0;
  std::vector<std::uint8_t> last_cells_;
  std::array<int, 6> last_cursor_{-1, -1, -1, -1, -1, -1};
  std::string snapshot_path_;
  bool shut_down_ = false;
};

}  // namespace host
