#include "host/frontend/sdl.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/dac_colour.h"
#include "host/audio_out.h"
#include "host/bios.h"
#include "host/keyboard.h"
#include "host/mouse.h"
#include "host/settings.h"
#include "host/vga.h"

namespace host {
namespace {

// SDL scan codes to PC (set 1) make codes; E0xx for the extended keys, 0 for none.
std::uint16_t pc_scan_code(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static constexpr std::uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return kLetters[sc - SDL_SCANCODE_A];
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
    return static_cast<std::uint16_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
    return static_cast<std::uint16_t>(0x3B + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_RCTRL:
      return 0xE01D;
    case SDL_SCANCODE_RALT:
      return 0xE038;
    case SDL_SCANCODE_INSERT:
      return 0xE052;
    case SDL_SCANCODE_HOME:
      return 0xE047;
    case SDL_SCANCODE_PAGEUP:
      return 0xE049;
    case SDL_SCANCODE_DELETE:
      return 0xE053;
    case SDL_SCANCODE_END:
      return 0xE04F;
    case SDL_SCANCODE_PAGEDOWN:
      return 0xE051;
    case SDL_SCANCODE_RIGHT:
      return 0xE04D;
    case SDL_SCANCODE_LEFT:
      return 0xE04B;
    case SDL_SCANCODE_DOWN:
      return 0xE050;
    case SDL_SCANCODE_UP:
      return 0xE048;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0xE035;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_ENTER:
      return 0xE01C;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    default:
      return 0;
  }
}

void send_scan(std::uint16_t code, bool down) {
  if (code == 0) return;
  if ((code & 0xFF00) == 0xE000) keyboard::push_scan(0xE0);
  const auto byte = static_cast<std::uint8_t>(code & 0x7F);
  keyboard::push_scan(down ? byte : static_cast<std::uint8_t>(byte | 0x80));
}

class SdlFrontEnd final : public FrontEnd {
 public:
  bool start(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    video_up_ = true;
    // Without a display SDL falls back on drivers that draw nowhere; the show
    // would play unseen. Only a user who names such a driver gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (asked == nullptr || *asked == '\0') &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      error = "cannot open a window: no display is reachable (SDL found only its " +
              std::string(driver) + " driver)";
      return false;
    }
    four_three_ = !settings::current().square_pixels;
    window_ = SDL_CreateWindow("introplay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                               four_three_ ? 480 : 400, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 vga::kWidth, vga::kHeight);
    if (texture_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    // Stretch the 320x200 picture to the whole logical area: 4:3 makes its pixels tall.
    SDL_RenderSetLogicalSize(renderer_, 320, four_three_ ? 240 : 200);
    last_pixels_.assign(vga::kPixels, 0);
    return true;
  }

  ~SdlFrontEnd() override { shutdown(); }

  void present() override {
    if (renderer_ == nullptr) return;
    const bool graphics = bios::video_mode() == 0x13;
    const std::uint8_t* fb = vga::frame_buffer();
    const bool changed = graphics != last_graphics_ || vga::dac_generation() != last_dac_ ||
                         (graphics && std::memcmp(fb, last_pixels_.data(), vga::kPixels) != 0) ||
                         !drawn_;
    if (!changed) return;
    last_graphics_ = graphics;
    last_dac_ = vga::dac_generation();
    std::memcpy(last_pixels_.data(), fb, vga::kPixels);
    drawn_ = true;
    const auto colours = codec::dac_colour::packed_table(vga::dac(), 0xFF);
    void* out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &out, &pitch) == 0) {
      for (int y = 0; y < vga::kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out) + y * pitch);
        for (int x = 0; x < vga::kWidth; ++x)
          row[x] = graphics ? colours[fb[y * vga::kWidth + x]] : 0xFF000000u;
      }
      SDL_UnlockTexture(texture_);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void pump(Micros deadline) override {
    Clock& c = clock();
    for (;;) {
      if (take_events()) return;
      const Micros now = c.now();
      if (now >= deadline) return;
      // Sleep in short slices so that key events are taken promptly.
      const Micros slice = deadline - now > 2000 ? 2000 : deadline - now;
      c.sleep_until(now + slice);
    }
  }

  // The sound device opens with the first frames, so a show without music
  // never touches it.
  void play_audio(const std::int16_t* frames, std::size_t count) override {
    audio_.play(frames, count);
  }

  void shutdown() override {
    audio_.close();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_up_ = false;
  }

 private:
  // True when any input came.
  bool take_events() {
    bool input = false;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      switch (e.type) {
        case SDL_KEYDOWN:
          if (e.key.repeat == 0) send_scan(pc_scan_code(e.key.keysym.scancode), true);
          input = true;
          break;
        case SDL_KEYUP:
          send_scan(pc_scan_code(e.key.keysym.scancode), false);
          input = true;
          break;
        case SDL_QUIT:
          // Closing the window holds Esc down for good: every wait ends the show.
          if (!closed_) send_scan(0x01, true);
          closed_ = true;
          input = true;
          break;
        case SDL_WINDOWEVENT:
          drawn_ = false;
          break;
        case SDL_MOUSEMOTION:
          feed_mouse(e.motion.x, e.motion.y);
          input = true;
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          const int bit = mouse_button_bit(e.button.button);
          buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
          feed_mouse(e.button.x, e.button.y);
          input = true;
          break;
        }
        default:
          break;
      }
    }
    return input;
  }

  // Driver bits: 0 left, 1 right, 2 middle.
  static int mouse_button_bit(int sdl_button) {
    switch (sdl_button) {
      case SDL_BUTTON_LEFT:
        return 1;
      case SDL_BUTTON_RIGHT:
        return 2;
      case SDL_BUTTON_MIDDLE:
        return 4;
      default:
        return 0;
    }
  }

  // Event positions are in the renderer's logical units (320 x 240 at 4:3,
  // 320 x 200 square); the driver counts 640 across and 200 down.
  void feed_mouse(int x, int y) {
    const int logical_height = four_three_ ? 240 : 200;
    const int px = x < 0 ? 0 : (x >= vga::kWidth ? vga::kWidth - 1 : x);
    int py = y * vga::kHeight / logical_height;
    py = py < 0 ? 0 : (py >= vga::kHeight ? vga::kHeight - 1 : py);
    mouse::feed(2 * px, py, buttons_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool video_up_ = false;
  bool four_three_ = true;
  bool closed_ = false;
  bool drawn_ = false;
  int buttons_ = 0;
  bool last_graphics_ = false;
  std::uint64_t last_dac_ = 0;
  std::vector<std::uint8_t> last_pixels_;
  SdlAudioOut audio_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_sdl_frontend(std::string& error) {
  auto fe = std::make_unique<SdlFrontEnd>();
  if (!fe->start(error)) return nullptr;
  return fe;
}

}  // namespace host
