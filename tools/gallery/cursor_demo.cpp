#include "cursor_demo.h"

#include "host/keyboard.h"
#include "host/player_machine.h"
#include "host/vga.h"
#include "orladev/system/mouse.h"
#include "orladev/system/video.h"

namespace gallery {
namespace {

constexpr std::uint8_t kEscMake = 0x01;
bool escape_down = false;

void note_scan(std::uint8_t code) {
  if (code == kEscMake) escape_down = true;
}

}  // namespace

std::uint8_t cursor_pattern(int x, int y) {
  return static_cast<std::uint8_t>(32 + ((x / 4) * 5 + (y / 4) * 11 + ((x + y) & 1)) % 200);
}

void cursor_demo_start() {
  escape_down = false;
  host::keyboard::set_scan_handler(note_scan);
  VIDEO_INIT(0x13, 1);
  for (int y = 0; y < VIDEO_HEIGHT; ++y) {
    for (int x = 0; x < VIDEO_WIDTH; ++x) *VIDEO_ADDRESS(x, y) = cursor_pattern(x, y);
  }
  MOUSE_INIT(-1, 0x13);
  MOUSE_HORIZ_BOUND(0, 2 * VIDEO_WIDTH - 1);
  MOUSE_VERT_BOUND(0, VIDEO_HEIGHT - 1);
  MOUSE_FORCE(VIDEO_WIDTH / 2, VIDEO_HEIGHT / 2);
  mouse_show();
}

bool cursor_demo_step() {
  host::player_machine::idle();
  return !escape_down;
}

void cursor_demo_stop() {
  mouse_hide();
  host::keyboard::set_scan_handler(nullptr);
  VIDEO_INIT(3, 1);
  MOUSE_INIT(0, 3);
}

}  // namespace gallery
