#include "player/services.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/bios.h"
#include "host/dos.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/player_machine.h"
#include "host/processor.h"
#include "host/vga.h"
#include "player/music.h"
#include "player/problems.h"

std::uint8_t KEYBOARD[256];
std::uint8_t TOKENFLG = 0;
std::uint16_t FLAG_86 = 0;
std::uint16_t FLAG_286 = 0;
std::uint16_t FLAG_386 = 0;
std::uint16_t FLAG_486 = 0;

const char NOT286[] = "You must have at least an 80286 processor\r\n$";
const char DIV_ERROR[] = "\r\nDivide overflow error\r\n$";

namespace {

struct KeyTableStart {
  KeyTableStart() { std::memset(KEYBOARD, 0xFF, sizeof KEYBOARD); }
};
const KeyTableStart g_key_table_start;

// The divide-error vector in force before INSTALL_LIB (a divide fault is SIGFPE here).
struct sigaction DOS_DIV_VEC;
bool g_div_installed = false;

PlayerExitHook g_exit_hook = nullptr;

void restore_div_vector() {
  if (!g_div_installed) return;
  sigaction(SIGFPE, &DOS_DIV_VEC, nullptr);
  g_div_installed = false;
}

void DIV_HANDLER(int) {
  // The fault cannot be returned to: carry on at the program's error end.
  restore_div_vector();
  ERROR_EXIT(DIV_ERROR);
}

host::dos::CriticalAnswer CRITICAL_ERROR(const host::dos::CriticalError&) {
  return host::dos::CriticalAnswer::kIgnore;
}

// What every end does first.
void leave() {
  MUSIC_STOP();
  REMOVE_KEY();
  restore_div_vector();
}

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  if (g_exit_hook != nullptr) g_exit_hook(code);
  std::exit(code);
}

}  // namespace

void INSTALL_LIB() {
  host::dos::set_critical_error_hook(CRITICAL_ERROR);
  if (!g_div_installed) {
    struct sigaction action {};
    action.sa_handler = DIV_HANDLER;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    sigaction(SIGFPE, &action, &DOS_DIV_VEC);
    g_div_installed = true;
  }
  if (host::bios::video_mode() != 0x13) {
    host::bios::set_video_mode(0x13);
    host::vga::load_default_palette();
  }
  INSTALL_KEY();
  host::mouse::reset();
  CHECK386();
  if (FLAG_86 != 0) ERROR_EXIT(NOT286);
  RAWJOYREAD();
}

void CHECK386() {
  namespace pm = host::processor;
  constexpr std::uint32_t kHighNibble = 0xF000;
  constexpr std::uint32_t kAlignmentCheck = 1u << 18;
  constexpr std::uint32_t kFlags = 0x0002;  // the flags as they stand: only the fixed bit 1
  FLAG_86 = FLAG_286 = FLAG_386 = FLAG_486 = 0;
  if ((pm::flags_roundtrip(kFlags & ~kHighNibble) & kHighNibble) == kHighNibble) {
    FLAG_86 = 1;
    return;
  }
  if ((pm::flags_roundtrip(kFlags | kHighNibble) & kHighNibble) == 0) {
    FLAG_286 = 1;
    return;
  }
  const std::uint32_t toggled = pm::flags_roundtrip(kFlags ^ kAlignmentCheck);
  if (((toggled ^ kFlags) & kAlignmentCheck) == 0) {
    FLAG_386 = 1;
  } else {
    FLAG_486 = 1;
  }
  FLAG_386 = static_cast<std::uint16_t>(FLAG_386 | FLAG_486);
}

void INSTALL_KEY() {
  host::keyboard::set_scan_handler(KEYINT);
}
void REMOVE_KEY() {
  host::keyboard::set_scan_handler(nullptr);
}

void KEYINT(std::uint8_t code) {
  if (code == 0xE0) {
    TOKENFLG = 0xFF;
    return;
  }
  int half = 0;
  if (TOKENFLG == 0xFF) {
    TOKENFLG = 0;
    half = 128;
  }
  if ((code & 0x80) == 0) {
    KEYBOARD[half + code] = 0;
  } else {
    KEYBOARD[half + (code & 0x7F)] = 0xFF;
  }
}

bool KEYTEST() {
  for (int i = 0; i < 128; ++i) {
    if (KEYBOARD[i] != 0xFF) return true;
  }
  return false;
}

bool KBHIT() {
  return !KEYTEST();
}

void RAWJOYREAD() {
  namespace pm = host::player_machine;
  pm::game_port_out(0);
  for (unsigned reads = 0; reads < 65535; ++reads) {
    if ((pm::game_port_in() & 0x03) == 0) break;
  }
  const std::uint8_t port = pm::game_port_in();
  KEYBOARD[0x75] = (port & 0x10) != 0 ? 0xFF : 0;
  KEYBOARD[0x76] = (port & 0x20) != 0 ? 0xFF : 0;
}

void ERROR_EXIT(const char* message) {
  leave();
  host::bios::set_video_mode(3);
  host::player_machine::stop_frontend();
  const char* end = std::strchr(message, '$');
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(end - message) : std::strlen(message);
  std::fwrite(message, 1, length, stdout);
  // The DOS prompt would start on a fresh line; a host shell's does not.
  if (length == 0 || message[length - 1] != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  player::write_problems();
  end_process(255);
}

void EXHIT(int code) {
  leave();
  host::player_machine::stop_frontend();
  host::player_machine::print_text_screen();
  std::fflush(stdout);
  player::write_problems();
  // A show cut short by a file it could not use is not a success, whatever
  // the end it came to.
  end_process(code == 0 && player::had_problem() ? 1 : code);
}

void EXIT(int code) {
  EXHIT(code);
}

void SET_PLAYER_EXIT_HOOK(PlayerExitHook hook) {
  g_exit_hook = hook;
}

void RESET_SERVICES() {
  std::memset(KEYBOARD, 0xFF, sizeof KEYBOARD);
  TOKENFLG = 0;
  FLAG_86 = FLAG_286 = FLAG_386 = FLAG_486 = 0;
  REMOVE_KEY();
  restore_div_vector();
  host::dos::set_critical_error_hook(nullptr);
  player::reset_problems();
}
