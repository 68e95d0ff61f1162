#include "host/frontend/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/dac_colour.h"
#include "host/bios.h"
#include "host/frontend/headless.h"
#include "host/printable.h"
#include "host/settings.h"
#include "host/vga.h"

namespace host {
namespace {

// A state of the graphics screen: its pixels and its colours.
struct Picture {
  std::array<std::uint8_t, vga::kPixels> pixels{};
  vga::Dac dac{};
  friend bool operator==(const Picture&, const Picture&) = default;
};

class PngFrontEnd final : public FrontEnd {
 public:
  PngFrontEnd(std::string dir, TickOf tick_of) : dir_(std::move(dir)), tick_of_(tick_of) {
    inner_.set_idle_timeout(~Micros{0} / 2);  // a show waits for ticks, not for a user
  }
  HeadlessFrontEnd& inner() { return inner_; }

  void present() override {
    inner_.present();
    if (dir_.empty() || bios::video_mode() != 0x13) return;
    const std::uint64_t tick = tick_of_(clock().now());
    if (have_capture_ && tick != capture_tick_) flush();
    // The state at the last present of a tick is the state at its end: the
    // screen changes only between waits, and every wait presents first.
    std::memcpy(capture_.pixels.data(), vga::frame_buffer(), vga::kPixels);
    capture_.dac = vga::dac();
    capture_tick_ = tick;
    have_capture_ = true;
  }

  void pump(Micros deadline) override { inner_.pump(deadline); }

  void shutdown() override {
    if (have_capture_) flush();
    inner_.shutdown();
  }

 private:
  void flush() {
    have_capture_ = false;
    if (have_written_ && capture_ == written_) return;
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(capture_tick_));
    std::string error;
    std::uint8_t dac[256][3];
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) dac[i][c] = capture_.dac[i][c];
    }
    if (!write_screen_png(dir_ + name, capture_.pixels.data(), dac, error)) {
      // The run was asked for its pictures: one it cannot write ends it
      // rather than going on to write nothing.
      std::fprintf(stderr, "png front end: %s; the run stops here\n", printable(error).c_str());
      std::exit(1);
    }
    written_ = capture_;
    have_written_ = true;
  }

  std::string dir_;
  TickOf tick_of_;
  HeadlessFrontEnd inner_;
  Picture capture_;
  std::uint64_t capture_tick_ = 0;
  bool have_capture_ = false;
  Picture written_;
  bool have_written_ = false;
};

}  // namespace

bool write_screen_png(const std::string& path, const std::uint8_t* pixels,
                      const std::uint8_t (*dac)[3], std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    error = "cannot encode " + path;
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, vga::kWidth, vga::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  codec::dac_colour::Table table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = codec::dac_colour::to_rgb({dac[i][0], dac[i][1], dac[i][2]});
  }
  std::vector<png_byte> row(vga::kWidth * 3);
  for (int y = 0; y < vga::kHeight; ++y) {
    for (int x = 0; x < vga::kWidth; ++x) {
      const codec::dac_colour::Rgb& rgb = table[pixels[y * vga::kWidth + x]];
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb[static_cast<std::size_t>(c)];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<FrontEnd> make_png_frontend(const std::string& dir, TickOf tick_of,
                                            std::string& error) {
  if (!dir.empty()) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
      if (mkdir(dir.c_str(), 0777) != 0) {
        error = "cannot make the picture directory " + dir + ": " + std::strerror(errno);
        return nullptr;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      error = dir + " is not a directory";
      return nullptr;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
      error = "cannot write pictures into " + dir + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  auto fe = std::make_unique<PngFrontEnd>(dir, tick_of);
  if (const std::string& keys = settings::current().front_end.keys; !keys.empty()) {
    if (!fe->inner().add_script(keys, error)) {
      error = "HOSTDOS_KEYS: " + error;
      return nullptr;
    }
  }
  return fe;
}

}  // namespace host
