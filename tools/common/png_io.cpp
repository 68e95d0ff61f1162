#include "tools/common/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tools {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept here for the caller.
struct PngErrorSink {
  char message[256] = {};
};

void on_png_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
  if (sink != nullptr) {
    std::snprintf(sink->message, sizeof sink->message, "%s", msg);
  }
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

const char* colour_type_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    default:
      return "unknown";
  }
}

// The setjmp frames below hold only trivially destructible locals, so the
// longjmp out of libpng skips no destructor.
bool read_png_file(std::FILE* file, IndexedImage& image, PngErrorSink& sink, int& colour_type,
                   int& bit_depth, std::vector<png_bytep>& rows) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  colour_type = png_get_color_type(png, info);
  bit_depth = png_get_bit_depth(png, info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (bit_depth < 8) {
    png_set_packing(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > 65535 || h > 65535) {
    std::snprintf(sink.message, sizeof sink.message, "unsupported size %ux%u", unsigned(w),
                  unsigned(h));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.palette.fill(0);
  image.palette_size = entries > 256 ? 256 : entries;
  for (int i = 0; i < image.palette_size; ++i) {
    image.palette[i * 3 + 0] = palette[i].red;
    image.palette[i * 3 + 1] = palette[i].green;
    image.palette[i * 3 + 2] = palette[i].blue;
  }
  image.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) {
    rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * w;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool write_png_file(std::FILE* file, const IndexedImage& image, PngErrorSink& sink) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = image.palette[i * 3 + 0];
    palette[i].green = image.palette[i * 3 + 1];
    palette[i].blue = image.palette[i * 3 + 2];
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * image.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    error = path + ": not a PNG file";
    return false;
  }
  std::rewind(file.get());
  PngErrorSink sink;
  int colour_type = -1;
  int bit_depth = 0;
  std::vector<png_bytep> rows;
  if (!read_png_file(file.get(), image, sink, colour_type, bit_depth, rows)) {
    if (sink.message[0] != '\0') {
      error = path + ": " + sink.message;
    } else {
      error = path + ": not an 8-bit palette PNG (colour type " + colour_type_name(colour_type) +
              ", " + std::to_string(bit_depth) + " bits); convert it to 256 indexed colours first";
    }
    return false;
  }
  return true;
}

bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    error = path + ": picture has no pixels or a wrong pixel count";
    return false;
  }
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  PngErrorSink sink;
  if (!write_png_file(file.get(), image, sink)) {
    error = path + ": " + (sink.message[0] != '\0' ? sink.message : "write failed");
    return false;
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    error = path + ": write failed: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tools
