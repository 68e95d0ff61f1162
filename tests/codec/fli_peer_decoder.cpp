#include "tests/codec/fli_peer_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
}

namespace peer {

std::string md5_hex(const void* data, std::size_t size) {
  std::uint8_t digest[16];
  av_md5_sum(digest, static_cast<const std::uint8_t*>(data), size);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string fli_palette_md5(const std::uint8_t* palette768) {
  std::uint8_t bgra[1024];
  for (int i = 0; i < 256; ++i) {
    auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
    bgra[i * 4 + 0] = scale(palette768[i * 3 + 2]);
    bgra[i * 4 + 1] = scale(palette768[i * 3 + 1]);
    bgra[i * 4 + 2] = scale(palette768[i * 3 + 0]);
    bgra[i * 4 + 3] = 0xFF;
  }
  return md5_hex(bgra, sizeof bgra);
}

namespace {

// Byte positions of red, green and blue in a 32-bit pixel format, or null.
const int* rgb32_layout(int format) {
  static const int bgra[3] = {2, 1, 0};
  static const int rgba[3] = {0, 1, 2};
  if (format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0) return bgra;
  if (format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_RGB0) return rgba;
  return nullptr;
}

bool take_frame(const AVFrame* f, std::vector<Frame>& frames, std::string& error,
                bool true_colour) {
  Frame out;
  out.width = f->width;
  out.height = f->height;
  if (const int* at = rgb32_layout(f->format); true_colour && at != nullptr) {
    out.rgb.resize(static_cast<std::size_t>(f->width) * f->height);
    for (int y = 0; y < f->height; ++y) {
      const std::uint8_t* line = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
      for (int x = 0; x < f->width; ++x) {
        const std::uint8_t* px = line + x * 4;
        out.rgb[static_cast<std::size_t>(y) * f->width + x] =
            (std::uint32_t{px[at[0]]} << 16) | (std::uint32_t{px[at[1]]} << 8) | px[at[2]];
      }
    }
    frames.push_back(std::move(out));
    return true;
  }
  if (f->format != AV_PIX_FMT_PAL8) {
    error = "not a palette picture";
    return false;
  }
  out.pixels.resize(static_cast<std::size_t>(f->width) * f->height);
  for (int y = 0; y < f->height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * f->width,
                f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], f->width);
  }
  std::memcpy(out.palette.data(), f->data[1], 1024);
  frames.push_back(std::move(out));
  return true;
}

}  // namespace

std::uint32_t colour_at(const Frame& frame, int x, int y) {
  const std::size_t i = static_cast<std::size_t>(y) * frame.width + x;
  if (!frame.rgb.empty()) return frame.rgb[i];
  return frame.palette[frame.pixels[i]] & 0xFFFFFFu;
}

bool decode_file(const std::string& path, std::vector<Frame>& frames, std::string& error,
                 bool true_colour) {
  av_log_set_level(AV_LOG_QUIET);
  frames.clear();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    error = "libavformat cannot open " + path;
    return false;
  }
  bool ok = false;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  do {
    if (avformat_find_stream_info(format, nullptr) < 0) {
      error = "no stream information";
      break;
    }
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
      error = "no video stream";
      break;
    }
    const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    codec = avcodec_alloc_context3(decoder);
    if (decoder == nullptr || codec == nullptr ||
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0) {
      error = "no decoder";
      break;
    }
    ok = true;
    while (ok && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
        while (ok && avcodec_receive_frame(codec, frame) >= 0)
          ok = take_frame(frame, frames, error, true_colour);
      }
      av_packet_unref(packet);
    }
    if (ok && avcodec_send_packet(codec, nullptr) >= 0) {
      while (ok && avcodec_receive_frame(codec, frame) >= 0)
        ok = take_frame(frame, frames, error, true_colour);
    }
  } while (false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return ok;
}

}  // namespace peer
