// The host machine as after power-on, for tests: every fixture that runs the
// machine starts here instead of resetting its parts by hand.
#pragma once

#include <memory>

#include "host/bios.h"
#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/processor.h"
#include "host/timer_chip.h"
#include "host/vga.h"

namespace host_test {

// The virtual clock at 0, a headless front end with no input, a colour VGA
// in mode 3 with its default palette, an empty keyboard buffer, the mouse
// driver reset, DOS with no drives, handles, hooks or memory blocks, an 80486,
// nothing on the timer interrupt and no disk-change handler. Returns the new
// front end (owned by the host layer).
inline host::HeadlessFrontEnd* power_on_headless() {
  host::use_virtual_clock();
  auto fe = std::make_unique<host::HeadlessFrontEnd>();
  host::HeadlessFrontEnd* headless = fe.get();
  host::set_frontend(std::move(fe));
  host::bios::reset();
  host::vga::load_default_palette();
  host::keyboard::reset();
  host::mouse::reset_all();
  host::dos::reset();
  host::processor::reset();
  host::timer_chip::reset();
  host::set_disk_change_handler(nullptr);
  return headless;
}

}  // namespace host_test
