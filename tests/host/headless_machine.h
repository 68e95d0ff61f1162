// A machine as after power-on, for tests: the virtual clock, the headless
// front end, and the BIOS data, keyboard and mouse drivers reset.
#pragma once

#include <memory>

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "host/mouse.h"

namespace host_test {

// Returns the new front end (owned by the host layer).
inline host::HeadlessFrontEnd* power_on_headless() {
  host::use_virtual_clock();
  auto fe = std::make_unique<host::HeadlessFrontEnd>();
  host::HeadlessFrontEnd* headless = fe.get();
  host::set_frontend(std::move(fe));
  host::bios::reset();
  host::keyboard::reset();
  host::mouse::reset_all();
  return headless;
}

}  // namespace host_test
