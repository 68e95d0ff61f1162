#include "host/frontend/terminal_pixels.h"

#include <chafa.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/vga.h"

namespace host {
namespace {

constexpr int kScreenBytes = vga::kWidth * vga::kHeight * 3;

std::string cursor_to(int row, int column) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
  return buf;
}

// ---- Through chafa: sixel and symbols ---------------------------------------

class ChafaPicture final : public TerminalPicture {
 public:
  explicit ChafaPicture(bool sixel)
      : sixel_(sixel), term_info_(chafa_term_db_get_fallback_info(chafa_term_db_get_default())) {}
  ~ChafaPicture() override {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    chafa_term_info_unref(term_info_);
  }
  ChafaPicture(const ChafaPicture&) = delete;
  ChafaPicture& operator=(const ChafaPicture&) = delete;

  void draw(const TerminalFrame& frame, const TerminalSize& size, bool fresh,
            std::string& out) override {
    ImagePlace place = image_place(size);
    if (!sixel_) place = symbol_place(size);
    if (place.columns < 1 || place.rows < 1) return;
    if (fresh || canvas_ == nullptr || !(size == size_)) {
      size_ = size;
      if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
      ChafaCanvasConfig* config = chafa_canvas_config_new();
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      chafa_canvas_config_set_pixel_mode(
          config, sixel_ ? CHAFA_PIXEL_MODE_SIXELS : CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_geometry(config, place.columns, place.rows);
      chafa_canvas_config_set_cell_geometry(config, size.cell_width, size.cell_height);
      chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
      canvas_ = chafa_canvas_new(config);
      chafa_canvas_config_unref(config);
    }
    const std::vector<std::uint8_t> rgb = frame_rgb(frame);
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, rgb.data(), vga::kWidth, vga::kHeight,
                                 vga::kWidth * 3);
    GString* printed = chafa_canvas_print(canvas_, term_info_);
    const std::string_view text(printed->str, printed->len);
    if (sixel_) {
      // 256 colour registers (an xterm starts some kinds with 16); once.
      if (!registers_asked_) out += "\x1b[?1;3;256S";
      registers_asked_ = true;
      out += cursor_to(place.row, place.column);
      out += text;
    } else {
      // One row a line: each put at its place.
      std::size_t start = 0;
      for (int row = 0; row < place.rows && start <= text.size(); ++row) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out += cursor_to(place.row + row, place.column);
        out += text.substr(start, end - start);
        start = end + 1;
      }
      out += "\x1b[0m";
    }
    g_string_free(printed, TRUE);
  }

 private:
  // Symbols: cells of a cell's shape (taken as 1:2), the whole screen.
  static ImagePlace symbol_place(const TerminalSize& size) {
    ImagePlace p;
    p.columns = size.columns;
    p.rows = p.columns * 3 / 8;
    if (p.rows > size.rows) {
      p.rows = size.rows;
      p.columns = p.rows * 8 / 3;
    }
    p.column = (size.columns - p.columns) / 2;
    p.row = (size.rows - p.rows) / 2;
    return p;
  }

  bool sixel_;
  ChafaTermInfo* term_info_;
  ChafaCanvas* canvas_ = nullptr;
  TerminalSize size_{};
  bool registers_asked_ = false;
};

// ---- kitty graphics -----------------------------------------------------------

class KittyPicture final : public TerminalPicture {
 public:
  void draw(const TerminalFrame& frame, const TerminalSize& size, bool, std::string& out) override {
    const ImagePlace place = image_place(size);
    if (place.columns < 1 || place.rows < 1) return;
    const std::vector<std::uint8_t> rgb = frame_rgb(frame);
    uLongf packed_size = compressBound(kScreenBytes);
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rgb.data(), kScreenBytes,
                  1) != Z_OK) {
      return;
    }
    packed.resize(packed_size);
    const std::string data = base64(packed);
    out += cursor_to(place.row, place.column);
    // Image 1 replaced each time, placed over the cells without moving the
    // cursor; no answers (q=2).
    char head[128];
    std::snprintf(head, sizeof head, "\x1b_Ga=T,f=24,o=z,s=%d,v=%d,i=1,c=%d,r=%d,C=1,q=2",
                  vga::kWidth, vga::kHeight, place.columns, place.rows);
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
      const bool last = at + kChunk >= data.size();
      out += at == 0 ? std::string(head) + "," : std::string("\x1b_G");
      out += last ? "m=0;" : "m=1;";
      out.append(data, at, kChunk);
      out += "\x1b\\";
    }
  }
  std::string leave() const override { return "\x1b_Ga=d,d=I,i=1,q=2\x1b\\"; }
};

// ---- iTerm2 inline images -------------------------------------------------------

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
void flush_nothing(png_structp) {}

bool encode_png(const std::vector<std::uint8_t>& rgb, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, flush_nothing);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, vga::kWidth, vga::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < vga::kHeight; ++y) {
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * vga::kWidth * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

class ItermPicture final : public TerminalPicture {
 public:
  void draw(const TerminalFrame& frame, const TerminalSize& size, bool, std::string& out) override {
    const ImagePlace place = image_place(size);
    if (place.columns < 1 || place.rows < 1) return;
    std::string file;
    if (!encode_png(frame_rgb(frame), file)) return;
    out += cursor_to(place.row, place.column);
    char head[160];
    std::snprintf(head, sizeof head,
                  "\x1b]1337;File=inline=1;size=%zu;width=%d;height=%d;preserveAspectRatio=0:",
                  file.size(), place.columns, place.rows);
    out += head;
    out += base64(file);
    out += '\a';
  }
};

}  // namespace

ImagePlace image_place(const TerminalSize& size) {
  ImagePlace p;
  const int rows = size.rows - 1;
  if (size.columns < 1 || rows < 1 || size.cell_width < 1 || size.cell_height < 1) return p;
  // The 4:3 area in pixels, then in whole cells.
  long long width = static_cast<long long>(size.columns) * size.cell_width;
  long long height = width * 3 / 4;
  const long long room = static_cast<long long>(rows) * size.cell_height;
  if (height > room) {
    height = room;
    width = height * 4 / 3;
  }
  p.columns = static_cast<int>(
      std::clamp<long long>((width + size.cell_width / 2) / size.cell_width, 1, size.columns));
  p.rows = static_cast<int>(
      std::clamp<long long>((height + size.cell_height / 2) / size.cell_height, 1, rows));
  p.column = (size.columns - p.columns) / 2;
  p.row = (rows - p.rows) / 2;
  return p;
}

std::vector<std::uint8_t> frame_rgb(const TerminalFrame& frame) {
  std::vector<std::uint8_t> rgb(kScreenBytes, 0);
  if (frame.pixels == nullptr) return rgb;
  for (int i = 0; i < vga::kPixels; ++i) {
    const codec::dac_colour::Rgb& c = frame.rgb[frame.pixels[i]];
    std::memcpy(&rgb[static_cast<std::size_t>(i) * 3], c.data(), 3);
  }
  return rgb;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::unique_ptr<TerminalPicture> make_pixel_picture(TermGraphics kind) {
  switch (kind) {
    case TermGraphics::kSixel:
      return std::make_unique<ChafaPicture>(true);
    case TermGraphics::kSymbols:
      return std::make_unique<ChafaPicture>(false);
    case TermGraphics::kKitty:
      return std::make_unique<KittyPicture>();
    case TermGraphics::kIterm:
      return std::make_unique<ItermPicture>();
    default:
      return nullptr;
  }
}

}  // namespace host
