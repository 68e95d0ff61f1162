#include "orladev/system/mouse.h"

#include "host/bios.h"
#include "host/clock.h"
#include "host/frontend.h"
#include "host/mouse.h"
#include "orladev/system/mouse_cursor.h"
#include "orladev/system/timer.h"
#include "orladev/system/video.h"

// ---- driver layer -------------------------------------------------------

std::int16_t mouse_driver = 0;
std::int8_t MOUSE_SHOWING = 0;
std::int16_t MOUSE_VIDEO_MODE = 3;
std::int16_t MOUSE_KNOWN_MODE = 0;
std::int16_t MOUSE_X_TEMP = 160;
std::int16_t MOUSE_Y_TEMP = 100;
std::int16_t MOUSE_FORCE_BUTTON = 0;
std::uint8_t MOUSE_X_SHIFT = 3;
std::uint8_t MOUSE_Y_SHIFT = 3;

// ---- cycle layer ----------------------------------------------------------

std::int16_t mouse_status = 0;
std::int16_t mouse_x = 0;
std::int16_t mouse_y = 0;
std::int16_t mouse_old_x = -1;
std::int16_t mouse_old_y = -1;
std::int16_t mouse_stroke_going = 0;
std::int16_t mouse_start_stroke = 0;
std::int16_t mouse_latched = 0;
std::int16_t mouse_stop_stroke = 0;
std::int16_t mouse_any_stroke = 0;
std::int16_t mouse_changed = 0;
std::int16_t mouse_button = 0;
std::uint32_t mouse_clock = 0;

namespace {

constexpr int kModeGraphics256 = 0x13;
constexpr int kPollsForRelease = 65535;

bool is_text_mode(int mode) {
  return (mode >= 0 && mode <= 3) || mode == 7;
}

// One mouse across two displays. The movement handler only notes a crossing;
// MOUSE_CHECK_DOUBLE performs it in the main flow.
struct DoubleDisplay {
  bool active = false;
  int mode_a = 3;
  int mode_b = 7;
  int side = 0;
  int default_freedom = 0;
  int freedom = 0;
  bool pending = false;
  int target_mode = 0;
  int showing_at_crossing = 0;
  int land_x = 0;
  int land_y = 0;
  volatile bool busy = false;
};
DoubleDisplay dual;

bool driver_found = false;

void double_cursor_event(int /*events*/, int /*buttons*/, int x, int y) {
  MOUSE_DOUBLE_CURSOR(x, y);
}

void graphics_cursor_event(int /*events*/, int /*buttons*/, int x, int y) {
  MOUSE_CURSOR(x, y);
}

}  // namespace

int MOUSE_INIT(int enable, int mode) {
  // The video layer records the mode; nothing on the display changes here.
  VIDEO_INIT(mode, 0);
  MOUSE_CURSOR_SELECT();
  MOUSE_VIDEO_MODE = static_cast<std::int16_t>(mode);
  mouse_driver = 0;
  MOUSE_KNOWN_MODE = 0;

  driver_found = false;
  if (host::mouse::driver_present() && host::mouse::reset() != 0) {
    host::mouse::set_mickey_ratio(8, 24);
    int x = 0;
    int y = 0;
    for (int polls = 0; polls < kPollsForRelease; ++polls) {
      if (host::mouse::status(x, y) == 0) break;
    }
    driver_found = true;
  }
  if (enable == 0) return 0;

  mouse_driver = driver_found ? -1 : 0;
  MOUSE_SHOWING = -1;
  MOUSE_X_TEMP = 160;
  MOUSE_Y_TEMP = 100;
  MOUSE_FORCE_BUTTON = 0;
  dual.pending = false;
  dual.freedom = dual.default_freedom;

  if (mode == kModeGraphics256) {
    MOUSE_KNOWN_MODE = -1;
    MOUSE_X_SHIFT = 1;
    MOUSE_Y_SHIFT = 0;
  } else if (mode == 4) {
    MOUSE_X_SHIFT = 1;
    MOUSE_Y_SHIFT = 0;
    return mouse_driver;
  } else if (is_text_mode(mode)) {
    MOUSE_X_SHIFT = 3;
    MOUSE_Y_SHIFT = 3;
  } else {
    MOUSE_X_SHIFT = 0;
    MOUSE_Y_SHIFT = 0;
  }

  if (driver_found) {
    int old_mask = 0;
    if (dual.active) {
      host::mouse::swap_event_handler(1, double_cursor_event, old_mask);
    } else if (MOUSE_KNOWN_MODE != 0) {
      host::mouse::swap_event_handler(1, graphics_cursor_event, old_mask);
    }
  }
  return mouse_driver;
}

void mouse_show() {
  if (MOUSE_VIDEO_MODE == kModeGraphics256) {
    if (MOUSE_SHOWING != 0) {
      ++MOUSE_SHOWING;
      if (MOUSE_SHOWING == 0) MOUSE_DRAW();
    }
    return;
  }
  if (mouse_driver == 0) return;
  host::mouse::show_cursor();
  if (MOUSE_SHOWING != 0) ++MOUSE_SHOWING;
}

void mouse_hide() {
  if (MOUSE_VIDEO_MODE == kModeGraphics256) {
    const bool was_visible = MOUSE_SHOWING == 0;
    --MOUSE_SHOWING;
    if (was_visible) MOUSE_WIPE();
    return;
  }
  if (mouse_driver == 0) return;
  host::mouse::hide_cursor();
  --MOUSE_SHOWING;
}

int mouse_get_status(std::int16_t* x, std::int16_t* y) {
  int buttons = 0;
  std::int16_t px = MOUSE_X_TEMP;
  std::int16_t py = MOUSE_Y_TEMP;
  if (mouse_driver != 0) {
    int vx = 0;
    int vy = 0;
    buttons = host::mouse::status(vx, vy);
    const auto sx = static_cast<std::int16_t>(vx >> MOUSE_X_SHIFT);
    const auto sy = static_cast<std::int16_t>(vy >> MOUSE_Y_SHIFT);
    if (MOUSE_VIDEO_MODE != kModeGraphics256) {
      MOUSE_X_TEMP = sx;
      MOUSE_Y_TEMP = sy;
      px = sx;
      py = sy;
    }
  }
  *x = px;
  *y = py;
  return buttons | MOUSE_FORCE_BUTTON;
}

void MOUSE_FORCE(int x, int y) {
  if (MOUSE_VIDEO_MODE == kModeGraphics256) {
    // The library's own cursor moves as on a movement of the driver's.
    if (mouse_driver != 0) host::mouse::set_position(2 * x, y);
    MOUSE_CURSOR(2 * x, y);
    return;
  }
  mouse_hide();
  if (mouse_driver != 0) host::mouse::set_position(2 * x, y);
  mouse_show();
}

void MOUSE_HORIZ_BOUND(int min, int max) {
  if (mouse_driver != 0) host::mouse::set_horizontal_range(min, max);
}

void MOUSE_VERT_BOUND(int min, int max) {
  if (mouse_driver != 0) host::mouse::set_vertical_range(min, max);
}

int MOUSE_GET_VIDEO_MODE() {
  return MOUSE_VIDEO_MODE;
}

void MOUSE_TIMING() {
  const std::uint32_t start = timer_read_dos();
  while (timer_read_dos() == start) host::wait_until(host::bios_tick_time(host::bios_ticks() + 1));
}

// ---- two displays ---------------------------------------------------------

void MOUSE_SCREEN_SWAP(int mode) {
  if (!driver_found) return;
  mouse_hide();
  host::bios::data_area_video_mode() = static_cast<std::uint8_t>(mode);
  std::uint8_t& equipment = host::bios::equipment_byte();
  std::uint8_t display = 0x00;
  if (mode == 3) display = 0x20;
  if (mode == 7) display = 0x30;
  equipment = static_cast<std::uint8_t>((equipment & ~0x30) | display);
  MOUSE_INIT(-1, mode);
}

void MOUSE_BEGIN_DOUBLE(int mode_a, int mode_b, int side, int freedom) {
  if (mouse_driver == 0 || dual.active) return;
  dual.mode_a = mode_a;
  dual.mode_b = mode_b;
  dual.side = side;
  dual.default_freedom = freedom;
  dual.freedom = freedom;
  dual.active = true;
  dual.pending = false;
  MOUSE_INIT(-1, mode_a);
}

void MOUSE_END_DOUBLE() {
  if (mouse_driver != 0) dual.active = false;
}

void MOUSE_DOUBLE_FREEDOM(int freedom) {
  dual.freedom = freedom;
}

void MOUSE_DOUBLE_CURSOR(int x, int y) {
  // Movements that do not cross go to the graphics cursor in mode 13h; text
  // displays need nothing.
  // After MOUSE_END_DOUBLE the handler stays installed until the next
  // MOUSE_INIT, but no longer moves the mouse between displays.
  const auto pass_on = [x, y] {
    if (MOUSE_KNOWN_MODE != 0) MOUSE_CURSOR(x, y);
  };
  if (!dual.active || dual.busy || dual.freedom == 0) {
    pass_on();
    return;
  }
  const bool on_a = MOUSE_VIDEO_MODE == dual.mode_a;
  int edge = 0;
  if (on_a) {
    edge = dual.side != 0 ? 632 : 0;
  } else {
    edge = dual.side != 0 ? 0 : 638;
  }
  if (x != edge) {
    pass_on();
    return;
  }
  const int target = on_a ? dual.mode_b : dual.mode_a;
  const bool text_target = target == 3 || target == 7;
  const bool leaving_right = x != 0;
  if (text_target) {
    dual.land_x = leaving_right ? 8 : 630;
  } else {
    dual.land_x = leaving_right ? 1 : 637;
  }
  dual.land_y = y;
  dual.target_mode = target;
  dual.showing_at_crossing = MOUSE_SHOWING;
  dual.pending = true;
}

void MOUSE_CHECK_DOUBLE() {
  if (!driver_found) return;
  dual.busy = true;
  if (dual.pending) {
    const int showing = dual.showing_at_crossing;
    MOUSE_SCREEN_SWAP(dual.target_mode);
    host::mouse::set_position(dual.land_x, dual.land_y);
    MOUSE_X_TEMP = static_cast<std::int16_t>(dual.land_x >> MOUSE_X_SHIFT);
    MOUSE_Y_TEMP = static_cast<std::int16_t>(dual.land_y >> MOUSE_Y_SHIFT);
    if (showing == 0) {
      mouse_show();
    } else {
      while (MOUSE_SHOWING > showing) mouse_hide();
    }
  }
  dual.freedom = dual.default_freedom;
  dual.pending = false;
  dual.busy = false;
}

// ---- cycle layer ----------------------------------------------------------

int mouse_in_box(int x1, int y1, int x2, int y2) {
  return (x1 <= mouse_x && mouse_x <= x2 && y1 <= mouse_y && mouse_y <= y2) ? 1 : 0;
}

void mouse_init_cycle() {
  mouse_old_x = -1;
  mouse_old_y = -1;
  mouse_stroke_going = mouse_status;
  mouse_latched = 0;
  mouse_start_stroke = 0;
}

void mouse_begin_cycle(int check_double) {
  if (check_double != 0) MOUSE_CHECK_DOUBLE();
  mouse_old_x = mouse_x;
  mouse_old_y = mouse_y;
  mouse_status = static_cast<std::int16_t>(mouse_get_status(&mouse_x, &mouse_y));
  mouse_clock = timer_read();
  const bool down = mouse_status != 0;
  mouse_stop_stroke = (mouse_latched != 0 && !down) ? 1 : 0;
  const bool start = down && mouse_stroke_going == 0;
  mouse_stroke_going = mouse_status;
  if (!down) mouse_latched = 0;
  mouse_changed =
      (mouse_x != mouse_old_x || mouse_y != mouse_old_y || start || mouse_stop_stroke != 0) ? 1 : 0;
  mouse_start_stroke = start ? 1 : 0;
  if (start) {
    mouse_latched = -1;
    mouse_button = (mouse_status & 1) != 0 ? 0 : 1;
  }
  mouse_any_stroke = (down || mouse_stop_stroke != 0) ? 1 : 0;
}

void mouse_end_cycle(int allow_crossing, int wait) {
  if (allow_crossing != 0) MOUSE_DOUBLE_FREEDOM(-1);
  if (wait != 0) timer_wait_change(mouse_clock);
}
