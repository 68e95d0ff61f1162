// Our FLI and IFF PBM decoders against libavcodec's flic and iff decoders, on
// the same inputs in the same run: the shared FLI and PBM samples when they
// are there, and an animation and a picture of our own encoders always.
// After the benchmarks, one line per pair:
//   RATIO <name> <libavcodec time / our time>
// (CPU time of the benchmark thread per decode of the whole input).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "bench/ratio.h"
#include "codec/fli.h"
#include "codec/fli_encode.h"
#include "codec/iff.h"
#include "codec/iff_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- FLI ------------------------------------------------------------------------

struct FliCase {
  std::string name;
  Bytes file;
  std::vector<std::pair<std::size_t, std::size_t>> frames;  // offset, size of each frame
};

bool split_frames(FliCase& c) {
  codec::FLI_HEADER header;
  if (codec::fli_parse_header(c.file, header) != codec::FliStatus::ok) return false;
  std::size_t pos = codec::FLI_HEADER_SIZE;
  while (pos + codec::FRAME_HEADER_SIZE <= c.file.size()) {
    const std::uint32_t size = c.file[pos] | c.file[pos + 1] << 8 | c.file[pos + 2] << 16;
    if (size < codec::FRAME_HEADER_SIZE || pos + size > c.file.size()) break;
    c.frames.emplace_back(pos, size);
    pos += size;
  }
  return !c.frames.empty();
}

void fli_ours(benchmark::State& state, const FliCase* c) {
  auto decoder = std::make_unique<codec::FliFileDecoder>();
  bench::timed(state, c->name, "ours", [&] {
    decoder->open(c->file);
    for (std::size_t f = 0; f < c->frames.size(); ++f) {
      if (decoder->next_frame() != codec::FliStatus::ok) state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(decoder->screen().data());
  });
}

void fli_libavcodec(benchmark::State& state, const FliCase* c) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLIC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = 320;
  ctx->height = 200;
  ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(128 + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, c->file.data(), 128);
  ctx->extradata_size = 128;
  AVFrame* frame = av_frame_alloc();
  std::vector<AVPacket*> packets;
  for (const auto& [offset, size] : c->frames) {
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, static_cast<int>(size));
    std::memcpy(p->data, c->file.data() + offset, size);
    packets.push_back(p);
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("libavcodec cannot open its flic decoder");
  } else {
    bench::timed(state, c->name, "libavcodec", [&] {
      for (AVPacket* p : packets) {
        if (avcodec_send_packet(ctx, p) < 0 || avcodec_receive_frame(ctx, frame) < 0) {
          state.SkipWithError("libavcodec decode failed");
          break;
        }
        av_frame_unref(frame);
      }
    });
  }
  for (AVPacket* p : packets) av_packet_free(&p);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

// ---- IFF PBM ---------------------------------------------------------------------

struct IffCase {
  std::string name;
  Bytes file;
};

void iff_ours(benchmark::State& state, const IffCase* c) {
  std::vector<std::uint8_t> screen(codec::IFF_SCREEN_SIZE);
  codec::IffPicture picture;
  bench::timed(state, c->name, "ours", [&] {
    if (codec::IFF2SCR(c->file, screen.data(), picture) != codec::IffStatus::ok) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(screen.data());
  });
}

// libavformat reads the file once (outside the timing) to give the decoder
// its parameters and the picture's packet; the timing covers the decoding.
struct MemoryInput {
  const Bytes* file;
  std::size_t pos = 0;
  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), in->file->size() - in->pos);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, in->file->data() + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    if (whence == AVSEEK_SIZE) return static_cast<std::int64_t>(in->file->size());
    std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(in->pos)
                        : whence == SEEK_END ? static_cast<std::int64_t>(in->file->size())
                                             : 0;
    const std::int64_t to = base + offset;
    if (to < 0 || to > static_cast<std::int64_t>(in->file->size())) return -1;
    in->pos = static_cast<std::size_t>(to);
    return to;
  }
};

void iff_libavcodec(benchmark::State& state, const IffCase* c) {
  MemoryInput input{&c->file};
  auto* io_buffer = static_cast<std::uint8_t*>(av_malloc(4096));
  AVIOContext* io =
      avio_alloc_context(io_buffer, 4096, 0, &input, MemoryInput::read, nullptr, MemoryInput::seek);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avformat_open_input(&format, nullptr, av_find_input_format("iff"), nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0 || av_read_frame(format, packet) < 0) {
    state.SkipWithError("libavformat cannot read the picture");
  } else {
    const AVCodecParameters* par = format->streams[packet->stream_index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    ctx = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
      state.SkipWithError("libavcodec cannot open its iff decoder");
    } else {
      bench::timed(state, c->name, "libavcodec", [&] {
        if (avcodec_send_packet(ctx, packet) < 0 || avcodec_receive_frame(ctx, frame) < 0) {
          state.SkipWithError("libavcodec decode failed");
        }
        av_frame_unref(frame);
      });
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  if (io != nullptr) av_freep(&io->buffer);
  avio_context_free(&io);
}

// ---- inputs ----------------------------------------------------------------------

// A 60-frame animation of our encoder: moving discs over noise-free bands.
Bytes generated_animation() {
  std::vector<Bytes> pixels;
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 7 % 64);
  for (int f = 0; f < 60; ++f) {
    Bytes px(64000);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int dx = x - 160 - f * 2, dy = y - 100;
        px[static_cast<std::size_t>(y) * 320 + x] = static_cast<std::uint8_t>(
            dx * dx + dy * dy < 3600 ? 200 + (x + f) % 40 : (y + f) / 4 % 64);
      }
    }
    pixels.push_back(std::move(px));
  }
  std::vector<codec::FliSourceFrame> frames;
  for (const auto& px : pixels) frames.push_back({px, palette});
  Bytes file;
  codec::fli_encode(frames, 5, file);
  return file;
}

Bytes generated_picture() {
  Bytes px(64000), palette(768);
  std::mt19937 random(1);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      px[static_cast<std::size_t>(y) * 320 + x] =
          static_cast<std::uint8_t>(y < 150 ? (x / 9 + y / 5) % 256 : random() % 8);
    }
  }
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i);
  Bytes file;
  codec::iff_encode_pbm(320, 200, px, palette, file);
  return file;
}

struct Registrar {
  std::vector<std::unique_ptr<FliCase>> flis;
  std::vector<std::unique_ptr<IffCase>> iffs;

  Registrar() {
    av_log_set_level(AV_LOG_QUIET);
    bench::compare_sides("ours", "libavcodec");
    const fs::path samples = fs::path(FLI_BENCH_SHARED_DIR) / "samples";
    add_fli("fli_generated", generated_animation());
    for (const char* name :
         {"allegro22_INTRO_ANIM.fli", "secondreality_PRAX4.FLI", "pillow_a.fli"}) {
      if (fs::exists(samples / "fli" / name))
        add_fli(std::string("fli_") + name, read_file(samples / "fli" / name));
    }
    add_iff("pbm_generated", generated_picture());
    for (const char* name : {"ALKU_PIC001.LBM", "BEG_SRTITLE.LBM", "WATER_FINAL.LBM"}) {
      const fs::path p = samples / "lbm" / "secondreality" / name;
      if (fs::exists(p)) add_iff(std::string("pbm_") + name, read_file(p));
    }
  }
  void add_fli(const std::string& name, Bytes file) {
    auto c = std::make_unique<FliCase>();
    c->name = name;
    c->file = std::move(file);
    if (!split_frames(*c)) return;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), fli_ours, c.get());
    benchmark::RegisterBenchmark((name + "/libavcodec").c_str(), fli_libavcodec, c.get());
    flis.push_back(std::move(c));
  }
  void add_iff(const std::string& name, Bytes file) {
    auto c = std::make_unique<IffCase>();
    c->name = name;
    c->file = std::move(file);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), iff_ours, c.get());
    benchmark::RegisterBenchmark((name + "/libavcodec").c_str(), iff_libavcodec, c.get());
    iffs.push_back(std::move(c));
  }
};

Registrar* registrar = new Registrar;

}  // namespace
