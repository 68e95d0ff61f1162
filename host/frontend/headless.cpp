#include "host/frontend/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/clock.h"
#include "host/frontend/cp437.h"
#include "host/frontend/keymap.h"
#include "host/frontend/text_screen.h"
#include "host/mouse.h"
#include "host/printable.h"
#include "host/settings.h"

namespace host {
namespace {

// Consecutive polls without a wait after which a poll counts as a short wait:
// a program that spins on "is a key waiting?" still sees its keys and time.
constexpr int kSpinPolls = 64;
constexpr Micros kSpinStep = 1000;

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd() : idle_since_(input_time()) {}

HeadlessFrontEnd::~HeadlessFrontEnd() = default;

void HeadlessFrontEnd::present() {
  ++presents_;
  if (screen_changed()) ++changed_presents_;
}

bool HeadlessFrontEnd::screen_changed() {
  const text_screen::Page page = text_screen::current();
  const std::size_t size = static_cast<std::size_t>(page.rows * text_screen::kColumns * 2);
  const text_screen::Cursor c = text_screen::cursor();
  std::array<int, 6> cursor = {static_cast<int>(c.kind), c.x, c.y, -1, -1, page.rows};
  if (!text_screen::mouse_cell(cursor[3], cursor[4])) cursor[3] = cursor[4] = -1;
  bool changed = cursor != last_cursor_ || size != last_cells_.size();
  if (!changed && size > 0) changed = std::memcmp(page.cells, last_cells_.data(), size) != 0;
  if (changed) {
    last_cursor_ = cursor;
    last_cells_.assign(page.cells, page.cells + size);
  }
  return changed;
}

// --- Script -----------------------------------------------------------------

void HeadlessFrontEnd::add(Step step) {
  step.delay = pending_delay_;
  pending_delay_ = 0;
  steps_.push_back(step);
}

void HeadlessFrontEnd::key(keyboard::KeyWord k) {
  Step s;
  s.kind = Kind::kKey;
  s.key = k;
  add(s);
}

void HeadlessFrontEnd::text(std::string_view utf8) {
  while (!utf8.empty()) {
    char32_t cp = 0;
    std::size_t len = cp437::decode_utf8(utf8, cp);
    if (len == 0) break;  // incomplete sequence at the end
    utf8.remove_prefix(len);
    if (cp == '\n' || cp == '\r') {
      key(keys::kEnter);
      continue;
    }
    const int byte = cp437::from_unicode(cp);
    if (byte > 0 && cp != 0xFFFD) key(keys::for_char(static_cast<std::uint8_t>(byte)));
  }
}

void HeadlessFrontEnd::pause(Micros us) {
  pending_delay_ += us;
}

void HeadlessFrontEnd::key_at(Micros when, keyboard::KeyWord k) {
  Step s;
  s.kind = Kind::kKey;
  s.key = k;
  s.absolute = true;
  s.when = when;
  steps_.push_back(s);
}

void HeadlessFrontEnd::add_mouse(int column, int row, int buttons, bool release_too) {
  Step s;
  s.kind = Kind::kMouse;
  s.x = column * 8;
  s.y = row * 8;
  s.buttons = buttons;
  s.release_too = release_too;
  add(s);
}

void HeadlessFrontEnd::mouse_move(int column, int row) {
  add_mouse(column, row, -1, false);
}

void HeadlessFrontEnd::mouse_press(int column, int row, int buttons) {
  add_mouse(column, row, buttons & 7, false);
}

void HeadlessFrontEnd::mouse_release(int column, int row) {
  mouse_press(column, row, 0);
}

void HeadlessFrontEnd::click(int column, int row, int buttons) {
  mouse_press(column, row, buttons);
  mouse_release(column, row);
}

void HeadlessFrontEnd::quick_click(int column, int row, int buttons) {
  add_mouse(column, row, buttons & 7, true);
}

void HeadlessFrontEnd::disk_change() {
  Step s;
  s.kind = Kind::kDiskChange;
  add(s);
}

bool HeadlessFrontEnd::add_script(std::string_view script, std::string& error) {
  std::vector<ScriptStep> parsed;
  if (!parse_key_script(script, parsed, error)) return false;
  for (const ScriptStep& p : parsed) {
    switch (p.kind) {
      case ScriptStep::Kind::kKey:
        key(p.key);
        break;
      case ScriptStep::Kind::kMouse:
        if (p.buttons < 0) {
          mouse_move(p.column, p.row);
        } else {
          mouse_press(p.column, p.row, p.buttons);
        }
        break;
      case ScriptStep::Kind::kDiskChange:
        disk_change();
        break;
      case ScriptStep::Kind::kPause:
        pause(p.pause);
        break;
    }
  }
  return true;
}

// --- Delivery ---------------------------------------------------------------

bool HeadlessFrontEnd::previous_taken() const {
  if (!any_delivered_) return true;
  if (clock().now() >= last_delivery_ + kObserveTimeout) return true;
  switch (last_kind_) {
    case Kind::kKey:
      return keyboard::queued_keys() == 0 && !typer_.holding();
    case Kind::kMouse:
      return mouse::status_reads() != status_reads_at_delivery_;
    default:
      return true;
  }
}

void HeadlessFrontEnd::deliver(const Step& step) {
  const Micros now = clock().now();
  switch (step.kind) {
    case Kind::kKey:
      typer_.type(step.key);
      break;
    case Kind::kMouse: {
      const int buttons = step.buttons >= 0 ? step.buttons : mouse::held_buttons();
      mouse::feed(step.x, step.y, buttons);
      if (step.release_too) mouse::feed(step.x, step.y, 0);
      break;
    }
    case Kind::kDiskChange:
      request_disk_change();
      note_input();
      break;
    case Kind::kPause:  // pauses become the next step's delay when added
      break;
  }
  any_delivered_ = true;
  last_kind_ = step.kind;
  last_delivery_ = now;
  idle_since_ = input_time();
  status_reads_at_delivery_ = mouse::status_reads();
}

Micros HeadlessFrontEnd::input_time() {
  return clock().now() - child_time();
}

void HeadlessFrontEnd::deliver_absolute_due() {
  typer_.release_due();
  // Steps placed at an absolute time go in even when the program only polls.
  while (!steps_.empty() && steps_.front().absolute && steps_.front().when <= clock().now()) {
    deliver(steps_.front());
    steps_.pop_front();
  }
}

void HeadlessFrontEnd::pump_for_child() {
  deliver_absolute_due();
}

void HeadlessFrontEnd::pump(Micros deadline) {
  Clock& c = clock();
  bool waiting = deadline > c.now();
  if (!waiting) {
    if (++polls_without_wait_ < kSpinPolls) {
      deliver_absolute_due();
      return;
    }
    deadline = c.now() + kSpinStep;
    waiting = true;
  }
  polls_without_wait_ = 0;

  for (;;) {
    const Micros now = c.now();
    typer_.release_due();
    Micros next = deadline;  // the earliest moment something can happen
    if (typer_.holding()) next = std::min(next, typer_.next_release());
    if (!steps_.empty()) {
      const Step& s = steps_.front();
      if (s.absolute) {
        if (s.when <= now) {
          deliver(s);
          steps_.pop_front();
          return;
        }
        next = std::min(next, s.when);
      } else {
        const Micros due = last_delivery_ + s.delay;
        const bool taken = previous_taken();
        if (due <= now && taken) {
          deliver(s);
          steps_.pop_front();
          return;
        }
        if (due > now) {
          next = std::min(next, due);
        } else if (!taken) {
          // Waiting for the program to take the last step; give it until the
          // observation timeout at most.
          next = std::min(next, last_delivery_ + kObserveTimeout);
        }
      }
    } else if (!typer_.holding() && c.is_virtual()) {
      // Nothing more will come: a program that keeps waiting is stuck.
      const Micros limit = idle_since_ + idle_timeout_ + child_time();
      if (now >= limit) {
        on_idle();
        idle_since_ = input_time();
        return;
      }
      next = std::min(next, limit);
    }
    if (next >= deadline) {
      c.sleep_until(deadline);
      return;
    }
    c.sleep_until(next);
    if (c.now() < next) return;  // a real clock woke early; the caller pumps again
  }
}

void HeadlessFrontEnd::on_idle() {
  if (idle_handler_) {
    idle_handler_();
    return;
  }
  std::fprintf(stderr,
               "headless: the key script is used up and the program has waited %llu s "
               "(virtual) for input; ending the run. The screen shows:\n%s",
               static_cast<unsigned long long>(idle_timeout_ / 1000000), screen_text().c_str());
  std::fflush(stderr);
  std::exit(124);
}

void HeadlessFrontEnd::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (!snapshot_path_.empty()) {
    std::string reason;
    const int fd = settings::open_output_file(snapshot_path_, reason);
    const std::string text = screen_text();
    bool ok = fd >= 0;
    if (ok) ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "headless: cannot write the snapshot %s%s%s\n",
                   printable(snapshot_path_).c_str(), reason.empty() ? "" : ": ", reason.c_str());
    }
  }
}

// --- Screen -----------------------------------------------------------------

int HeadlessFrontEnd::rows() const {
  return text_screen::current().rows;
}

std::uint8_t HeadlessFrontEnd::char_at(int x, int y) const {
  const text_screen::Page page = text_screen::current();
  if (x < 0 || x >= text_screen::kColumns || y < 0 || y >= page.rows) return 0;
  return page.cells[(y * text_screen::kColumns + x) * 2];
}

std::uint8_t HeadlessFrontEnd::attr_at(int x, int y) const {
  const text_screen::Page page = text_screen::current();
  if (x < 0 || x >= text_screen::kColumns || y < 0 || y >= page.rows) return 0;
  return page.cells[(y * text_screen::kColumns + x) * 2 + 1];
}

std::string HeadlessFrontEnd::row_text(int y) const {
  std::string out;
  const text_screen::Page page = text_screen::current();
  if (y < 0 || y >= page.rows) return out;
  for (int x = 0; x < text_screen::kColumns; ++x) {
    cp437::append_utf8(out, page.cells[(y * text_screen::kColumns + x) * 2]);
  }
  return out;
}

std::string HeadlessFrontEnd::screen_text() const {
  std::string out;
  for (int y = 0; y < rows(); ++y) {
    std::string row = row_text(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    out += '\n';
  }
  return out;
}

}  // namespace host
