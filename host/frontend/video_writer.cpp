#include "host/frontend/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "codec/dac_colour.h"
#include "host/frontend.h"

namespace host {
namespace {

// ---- libav helpers -----------------------------------------------------------

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct FormatDeleter {
  void operator()(AVFormatContext* f) const {
    if (f == nullptr) return;
    if (f->pb != nullptr && (f->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

bool ends_with_nocase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

const AVCodec* first_encoder(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const AVCodec* c = avcodec_find_encoder_by_name(name); c != nullptr) return c;
  }
  return nullptr;
}

// ---- The picture ---------------------------------------------------------------

struct Picture {
  std::array<std::uint8_t, vga::kPixels> pixels{};
  vga::Dac dac{};
};

using codec::dac_colour::rgb_table;

// The picture in the frame's pixel format. The frame is 320x200 (RGB, planar
// RGB, PAL8) or 640x400 with each screen pixel a 2x2 block (YUV 4:2:0, whose chroma
// samples then fall on whole screen pixels, so no colour bleeds).
void fill_frame(AVFrame* frame, const Picture& p) {
  const auto rgb = rgb_table(p.dac);
  switch (frame->format) {
    case AV_PIX_FMT_BGR0: {
      std::array<std::uint32_t, 256> lut{};
      for (int i = 0; i < 256; ++i) {
        lut[i] = static_cast<std::uint32_t>(rgb[i][0]) << 16 |
                 static_cast<std::uint32_t>(rgb[i][1]) << 8 | rgb[i][2];
      }
      for (int y = 0; y < vga::kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(frame->data[0] + y * frame->linesize[0]);
        const std::uint8_t* src = p.pixels.data() + y * vga::kWidth;
        for (int x = 0; x < vga::kWidth; ++x) row[x] = lut[src[x]];
      }
      break;
    }
    case AV_PIX_FMT_GBRP: {
      for (int y = 0; y < vga::kHeight; ++y) {
        std::uint8_t* g = frame->data[0] + y * frame->linesize[0];
        std::uint8_t* b = frame->data[1] + y * frame->linesize[1];
        std::uint8_t* r = frame->data[2] + y * frame->linesize[2];
        const std::uint8_t* src = p.pixels.data() + y * vga::kWidth;
        for (int x = 0; x < vga::kWidth; ++x) {
          const auto& c = rgb[src[x]];
          r[x] = c[0];
          g[x] = c[1];
          b[x] = c[2];
        }
      }
      break;
    }
    case AV_PIX_FMT_PAL8: {
      // Every colour once: equal entries become one, the slots left over get
      // colours no entry can have (red 1 is not on the 6-bit scale). The GIF
      // encoder folds equal entries together itself but points every copy
      // after the first at entry 0, which turns a fade's pictures to noise.
      std::array<std::uint8_t, 256> slot{};
      auto* pal = reinterpret_cast<std::uint32_t*>(frame->data[1]);
      int used = 0;
      for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = 0xFF000000u | static_cast<std::uint32_t>(rgb[i][0]) << 16 |
                                     static_cast<std::uint32_t>(rgb[i][1]) << 8 | rgb[i][2];
        int j = 0;
        while (j < used && pal[j] != colour) ++j;
        if (j == used) pal[used++] = colour;
        slot[i] = static_cast<std::uint8_t>(j);
      }
      for (int j = used; j < 256; ++j) pal[j] = 0xFF010000u | static_cast<std::uint32_t>(j) << 8;
      for (int y = 0; y < vga::kHeight; ++y) {
        std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
        const std::uint8_t* src = p.pixels.data() + y * vga::kWidth;
        for (int x = 0; x < vga::kWidth; ++x) row[x] = slot[src[x]];
      }
      break;
    }
    case AV_PIX_FMT_YUV420P: {
      // ITU-R BT.601, limited range (as tagged on the stream).
      std::array<std::array<std::uint8_t, 3>, 256> yuv{};
      for (int i = 0; i < 256; ++i) {
        const double r = rgb[i][0], g = rgb[i][1], b = rgb[i][2];
        const double yv = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
        const double u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
        const double v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
        yuv[i] = {static_cast<std::uint8_t>(std::lround(yv)),
                  static_cast<std::uint8_t>(std::lround(u)),
                  static_cast<std::uint8_t>(std::lround(v))};
      }
      for (int y = 0; y < vga::kHeight; ++y) {
        const std::uint8_t* src = p.pixels.data() + y * vga::kWidth;
        std::uint8_t* y0 = frame->data[0] + 2 * y * frame->linesize[0];
        std::uint8_t* y1 = y0 + frame->linesize[0];
        std::uint8_t* u = frame->data[1] + y * frame->linesize[1];
        std::uint8_t* v = frame->data[2] + y * frame->linesize[2];
        for (int x = 0; x < vga::kWidth; ++x) {
          const auto& c = yuv[src[x]];
          y0[2 * x] = y0[2 * x + 1] = y1[2 * x] = y1[2 * x + 1] = c[0];
          u[x] = c[1];
          v[x] = c[2];
        }
      }
      break;
    }
    default:
      break;
  }
}

// ---- The writer ----------------------------------------------------------------

struct Choice {
  const char* muxer = nullptr;
  const AVCodec* video = nullptr;
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  int scale = 1;
  const AVCodec* audio = nullptr;  // null: no sound track
};

class LibavWriter final : public VideoWriter {
 public:
  LibavWriter(std::string path, VideoFormat format, settings::MkvCodec mkv)
      : path_(std::move(path)), format_(format), mkv_(mkv) {}
  ~LibavWriter() override {
    std::string ignored;
    finish(ignored);
  }

  bool open(std::string& error);

  void picture(std::uint64_t frame, const std::uint8_t* pixels, const vga::Dac& dac) override;
  void audio(const std::int16_t* frames, std::size_t count) override;
  bool finish(std::string& error) override;
  const std::string& error() const override { return error_; }
  std::uint64_t frames() const override { return next_frame_; }
  const std::string& path() const override { return path_; }

 private:
  bool choose(Choice& choice, std::string& error) const;
  // A stream of the file with its encoder and the frame it is fed from.
  bool new_track(const AVCodec* codec, CodecPtr& context, AVStream*& stream, FramePtr& frame,
                 std::string& error);
  // Opens the encoder once it is set up and gives the stream its parameters.
  bool start_encoder(AVCodecContext* c, AVStream* stream, AVDictionary** options,
                     std::string& error);
  bool open_video(const Choice& choice, std::string& error);
  bool open_audio(const Choice& choice, std::string& error);
  bool fail(const std::string& what, int code);
  // Encodes the current picture as frame `frame` (or repeats its packet).
  void emit(std::uint64_t frame, bool same_as_last);
  bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, bool keep_packet);
  // Writes the kept packet again as frame `frame`.
  bool repeat_packet(std::uint64_t frame);
  // Encodes `count` frames (at most one encoder frame) of interleaved sound.
  void encode_audio(const std::int16_t* src, std::size_t count);

  std::string path_;
  VideoFormat format_;
  settings::MkvCodec mkv_;
  FormatPtr format_ctx_;
  CodecPtr video_;
  CodecPtr audio_;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  FramePtr video_frame_;
  FramePtr audio_frame_;
  PacketPtr packet_;
  PacketPtr last_video_packet_;  // intra-only codecs: a repeated picture reuses it
  bool reuse_packets_ = false;
  // Pictures handed to an encoder that keeps some back (frame threads), in
  // order, with the frames after each that repeat it: those are written as
  // its packet once the encoder gives it.
  struct InFlight {
    std::int64_t frame = 0;
    std::uint64_t repeats = 0;
  };
  std::deque<InFlight> in_flight_;
  bool header_written_ = false;

  Picture current_;  // the picture of the last frame written (black at first)
  bool have_picture_ = false;
  std::uint64_t last_change_ = 0;  // the first frame of the current picture
  std::uint64_t next_frame_ = 0;   // frames written so far

  std::vector<std::int16_t> pending_audio_;  // interleaved, not yet a whole encoder frame
  std::int64_t audio_samples_ = 0;           // samples handed to the encoder

  bool finished_ = false;
  bool finish_result_ = false;
  std::string error_;
};

bool LibavWriter::choose(Choice& choice, std::string& error) const {
  switch (format_) {
    case VideoFormat::kMkv:
      if (mkv_ == settings::MkvCodec::kFfv1) {
        choice = {"matroska", avcodec_find_encoder(AV_CODEC_ID_FFV1), AV_PIX_FMT_BGR0, 1,
                  avcodec_find_encoder(AV_CODEC_ID_FLAC)};
      } else {
        choice = {"matroska", avcodec_find_encoder(AV_CODEC_ID_UTVIDEO), AV_PIX_FMT_GBRP, 1,
                  avcodec_find_encoder(AV_CODEC_ID_FLAC)};
      }
      break;
    case VideoFormat::kMp4: {
      const AVCodec* video = first_encoder({"libx264"});
      if (video == nullptr) video = first_encoder({"mpeg4", "libxvid"});
      choice = {"mp4", video, AV_PIX_FMT_YUV420P, 2,
                first_encoder({"aac", "libfdk_aac", "libopus"})};
      break;
    }
    case VideoFormat::kWebm:
      // WebM keeps the display size in whole pixels: 640x400 at 5:6 shows as
      // 533x400, a shape 0.06% narrower than 4:3.
      choice = {"webm", first_encoder({"libvpx-vp9"}), AV_PIX_FMT_YUV420P, 2,
                first_encoder({"libopus"})};
      break;
    case VideoFormat::kGif:
      choice = {"gif", avcodec_find_encoder(AV_CODEC_ID_GIF), AV_PIX_FMT_PAL8, 1, nullptr};
      break;
  }
  if (choice.video == nullptr) {
    error = "cannot write " + path_ + ": this libavcodec has no video encoder for it";
    return false;
  }
  if (format_ != VideoFormat::kGif && choice.audio == nullptr) {
    error = "cannot write " + path_ + ": this libavcodec has no sound encoder for it";
    return false;
  }
  return true;
}

bool LibavWriter::open(std::string& error) {
  Choice choice;
  if (!choose(choice, error)) return false;
  AVFormatContext* f = nullptr;
  int rc = avformat_alloc_output_context2(&f, nullptr, choice.muxer, path_.c_str());
  if (rc < 0 || f == nullptr) {
    error = "cannot write " + path_ + ": no " + choice.muxer + " muxer (" + av_message(rc) + ")";
    return false;
  }
  format_ctx_.reset(f);
  // Bounds what the muxer holds back waiting for sound that a silent show never makes.
  format_ctx_->max_interleave_delta = 1000000;
  if (!open_video(choice, error)) return false;
  if (choice.audio != nullptr && !open_audio(choice, error)) return false;
  packet_.reset(av_packet_alloc());
  if (!packet_) {
    error = "out of memory";
    return false;
  }

  rc = avio_open(&format_ctx_->pb, path_.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) {
    error = "cannot create " + path_ + ": " + av_message(rc);
    return false;
  }
  AVDictionary* options = nullptr;
  if (format_ == VideoFormat::kGif) av_dict_set(&options, "loop", "0", 0);
  rc = avformat_write_header(format_ctx_.get(), &options);
  av_dict_free(&options);
  if (rc < 0) {
    error = "cannot write " + path_ + ": " + av_message(rc);
    format_ctx_.reset();
    unlink(path_.c_str());
    return false;
  }
  header_written_ = true;
  return true;
}

bool LibavWriter::new_track(const AVCodec* codec, CodecPtr& context, AVStream*& stream,
                            FramePtr& frame, std::string& error) {
  context.reset(avcodec_alloc_context3(codec));
  stream = avformat_new_stream(format_ctx_.get(), nullptr);
  frame.reset(av_frame_alloc());
  if (!context || stream == nullptr || !frame) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool LibavWriter::start_encoder(AVCodecContext* c, AVStream* stream, AVDictionary** options,
                                std::string& error) {
  if ((format_ctx_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  // A failed open clears the context's codec: keep the name for the message.
  const AVCodec* codec = c->codec;
  int rc = avcodec_open2(c, codec, options);
  if (rc < 0) {
    error = std::string("cannot write ") + path_ + ": the " + codec->name +
            " encoder does not start (" + av_message(rc) + ")";
    return false;
  }
  rc = avcodec_parameters_from_context(stream->codecpar, c);
  if (rc < 0) {
    error = "cannot write " + path_ + ": " + av_message(rc);
    return false;
  }
  stream->time_base = c->time_base;
  return true;
}

bool LibavWriter::open_video(const Choice& choice, std::string& error) {
  const AVCodec* codec = choice.video;
  if (!new_track(codec, video_, video_stream_, video_frame_, error)) return false;
  AVCodecContext* c = video_.get();
  c->width = vga::kWidth * choice.scale;
  c->height = vga::kHeight * choice.scale;
  c->pix_fmt = choice.pixel_format;
  c->sample_aspect_ratio = AVRational{5, 6};
  c->framerate = AVRational{kVideoFrameRate, 1};
  c->time_base = format_ == VideoFormat::kGif ? AVRational{1, 100} : AVRational{1, kVideoFrameRate};
  c->thread_count = 0;
  AVDictionary* options = nullptr;
  switch (format_) {
    case VideoFormat::kMkv:
      // Every frame a key frame: a repeated picture is the same packet, and
      // any frame can be sought to.
      reuse_packets_ = true;
      if (mkv_ == settings::MkvCodec::kFfv1) {
        // Version 3 allows slices, coded in parallel.
        c->gop_size = 1;
        c->level = 3;
        c->slices = 4;
        c->thread_type = FF_THREAD_SLICE;
      } else {
        // UT Video codes its planes one after the other, so pictures are
        // coded side by side (frame threads), at least two at a time so
        // that the in-flight path is the one every machine takes.
        c->thread_type = FF_THREAD_FRAME;
        c->thread_count = std::max(2, av_cpu_count());
        av_dict_set(&options, "pred", "median", 0);
      }
      break;
    case VideoFormat::kMp4:
    case VideoFormat::kWebm:
      c->color_range = AVCOL_RANGE_MPEG;
      c->colorspace = AVCOL_SPC_SMPTE170M;
      c->color_primaries = AVCOL_PRI_BT709;
      c->color_trc = AVCOL_TRC_IEC61966_2_1;
      c->gop_size = 10 * kVideoFrameRate;
      if (std::strcmp(codec->name, "libx264") == 0) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "animation", 0);
        av_dict_set(&options, "crf", "16", 0);
      } else if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "crf", "20", 0);
        c->bit_rate = 0;
      } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
      }
      break;
    case VideoFormat::kGif:
      // No cropping to the changed area and no transparent pixels for the
      // unchanged ones: the encoder compares colour indices across pictures
      // whose colour tables differ, so both would show stale colours.
      av_dict_set(&options, "gifflags", "0", 0);
      break;
  }
  const bool started = start_encoder(c, video_stream_, &options, error);
  av_dict_free(&options);
  if (!started) return false;
  video_stream_->avg_frame_rate = c->framerate;
  video_stream_->r_frame_rate = c->framerate;
  video_stream_->sample_aspect_ratio = c->sample_aspect_ratio;

  AVFrame* fr = video_frame_.get();
  fr->format = c->pix_fmt;
  fr->width = c->width;
  fr->height = c->height;
  fr->sample_aspect_ratio = c->sample_aspect_ratio;
  fr->color_range = c->color_range;
  fr->colorspace = c->colorspace;
  fr->color_primaries = c->color_primaries;
  fr->color_trc = c->color_trc;
  if (av_frame_get_buffer(fr, 0) < 0) {
    error = "out of memory";
    return false;
  }
  if (reuse_packets_) {
    last_video_packet_.reset(av_packet_alloc());
    if (!last_video_packet_) {
      error = "out of memory";
      return false;
    }
  }
  return true;
}

bool LibavWriter::open_audio(const Choice& choice, std::string& error) {
  const AVCodec* codec = choice.audio;
  if (!new_track(codec, audio_, audio_stream_, audio_frame_, error)) return false;
  AVCodecContext* c = audio_.get();
  // The sample layouts this writer converts to, the encoder's own preference first.
  static constexpr AVSampleFormat kKnown[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P,
                                              AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP};
  c->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
       ++f) {
    if (std::find(std::begin(kKnown), std::end(kKnown), *f) != std::end(kKnown)) {
      c->sample_fmt = *f;
      break;
    }
  }
  bool rate_ok = codec->supported_samplerates == nullptr;
  for (const int* r = codec->supported_samplerates; r != nullptr && *r != 0; ++r) {
    rate_ok = rate_ok || *r == kAudioRate;
  }
  if (c->sample_fmt == AV_SAMPLE_FMT_NONE || !rate_ok) {
    error = std::string("cannot write ") + path_ + ": the " + codec->name +
            " encoder takes no 16-bit or float sound at 48000 Hz";
    return false;
  }
  c->sample_rate = kAudioRate;
  av_channel_layout_default(&c->ch_layout, 2);
  c->time_base = AVRational{1, kAudioRate};
  if (format_ == VideoFormat::kMp4 || format_ == VideoFormat::kWebm) c->bit_rate = 192000;
  if (!start_encoder(c, audio_stream_, nullptr, error)) return false;
  if (c->frame_size <= 0) c->frame_size = 4096;  // an encoder that takes any size
  AVFrame* fr = audio_frame_.get();
  fr->format = c->sample_fmt;
  fr->sample_rate = c->sample_rate;
  fr->nb_samples = c->frame_size;
  int rc = av_channel_layout_copy(&fr->ch_layout, &c->ch_layout);
  if (rc >= 0) rc = av_frame_get_buffer(fr, 0);
  if (rc < 0) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool LibavWriter::fail(const std::string& what, int code) {
  if (error_.empty())
    error_ = "cannot write " + path_ + ": " + what + " (" + av_message(code) + ")";
  return false;
}

bool LibavWriter::send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame,
                       bool keep_packet) {
  int rc = avcodec_send_frame(codec, frame);
  if (rc < 0) return fail(std::string("the ") + codec->codec->name + " encoder failed", rc);
  for (;;) {
    rc = avcodec_receive_packet(codec, packet_.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail(std::string("the ") + codec->codec->name + " encoder failed", rc);
    if (keep_packet) {
      av_packet_unref(last_video_packet_.get());
      if (av_packet_ref(last_video_packet_.get(), packet_.get()) < 0) {
        return fail("out of memory", AVERROR(ENOMEM));
      }
    }
    const std::int64_t pts = packet_->pts;
    av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    rc = av_interleaved_write_frame(format_ctx_.get(), packet_.get());
    if (rc < 0) return fail("the file", rc);
    if (keep_packet && !in_flight_.empty() && in_flight_.front().frame == pts) {
      const InFlight done = in_flight_.front();
      in_flight_.pop_front();
      for (std::uint64_t k = 1; k <= done.repeats; ++k) {
        if (!repeat_packet(static_cast<std::uint64_t>(pts) + k)) return false;
      }
    }
  }
}

bool LibavWriter::repeat_packet(std::uint64_t frame) {
  if (av_packet_ref(packet_.get(), last_video_packet_.get()) < 0) {
    return fail("out of memory", AVERROR(ENOMEM));
  }
  packet_->pts = packet_->dts = static_cast<std::int64_t>(frame);
  packet_->duration = 1;
  av_packet_rescale_ts(packet_.get(), video_->time_base, video_stream_->time_base);
  packet_->stream_index = video_stream_->index;
  const int rc = av_interleaved_write_frame(format_ctx_.get(), packet_.get());
  return rc >= 0 || fail("the file", rc);
}

void LibavWriter::emit(std::uint64_t frame, bool same_as_last) {
  if (!error_.empty()) return;
  if (format_ == VideoFormat::kGif) {
    // A GIF frame lasts until the next one starts: repeats merge into it.
    if (same_as_last) return;
    const int rc = av_frame_make_writable(video_frame_.get());
    if (rc < 0) {
      fail("out of memory", rc);
      return;
    }
    fill_frame(video_frame_.get(), current_);
    video_frame_->pts = static_cast<std::int64_t>(gif_centiseconds(frame));
    send(video_.get(), video_stream_, video_frame_.get(), false);
    return;
  }
  if (same_as_last && reuse_packets_ && !in_flight_.empty()) {
    // The picture is still with the encoder: its packet serves this frame too
    // when it comes.
    ++in_flight_.back().repeats;
    return;
  }
  if (same_as_last && reuse_packets_ && last_video_packet_->data != nullptr) {
    // An intra-only codec codes a picture the same way every time.
    repeat_packet(frame);
    return;
  }
  if (!same_as_last) {
    const int rc = av_frame_make_writable(video_frame_.get());
    if (rc < 0) {
      fail("out of memory", rc);
      return;
    }
    fill_frame(video_frame_.get(), current_);
  }
  video_frame_->pts = static_cast<std::int64_t>(frame);
  if (reuse_packets_) {
    av_packet_unref(last_video_packet_.get());
    in_flight_.push_back({static_cast<std::int64_t>(frame), 0});
  }
  send(video_.get(), video_stream_, video_frame_.get(), reuse_packets_);
}

void LibavWriter::picture(std::uint64_t frame, const std::uint8_t* pixels, const vga::Dac& dac) {
  if (!error_.empty() || finished_) return;
  if (frame < next_frame_) frame = next_frame_;  // never back in time
  // Frames up to this one show the picture before (black before the first).
  while (next_frame_ < frame) {
    emit(next_frame_, have_picture_);
    have_picture_ = true;
    ++next_frame_;
  }
  const bool same = have_picture_ &&
                    std::memcmp(current_.pixels.data(), pixels, vga::kPixels) == 0 &&
                    current_.dac == dac;
  if (!same) {
    last_change_ = frame;
    std::memcpy(current_.pixels.data(), pixels, vga::kPixels);
    current_.dac = dac;
  }
  emit(frame, same);
  have_picture_ = true;
  next_frame_ = frame + 1;
}

void LibavWriter::audio(const std::int16_t* frames, std::size_t count) {
  if (!audio_ || !error_.empty() || finished_ || count == 0) return;
  pending_audio_.insert(pending_audio_.end(), frames, frames + 2 * count);
  const std::size_t size = static_cast<std::size_t>(audio_->frame_size);
  std::size_t done = 0;
  while (pending_audio_.size() - done >= 2 * size && error_.empty()) {
    encode_audio(pending_audio_.data() + done, size);
    done += 2 * size;
  }
  pending_audio_.erase(pending_audio_.begin(),
                       pending_audio_.begin() + static_cast<std::ptrdiff_t>(done));
}

void LibavWriter::encode_audio(const std::int16_t* src, std::size_t count) {
  AVFrame* fr = audio_frame_.get();
  int rc = av_frame_make_writable(fr);
  if (rc < 0) {
    fail("out of memory", rc);
    return;
  }
  const std::size_t size = static_cast<std::size_t>(audio_->frame_size);
  const unsigned caps = audio_->codec->capabilities;
  // A short last frame is padded with silence where the encoder wants whole ones.
  const bool pad = count < size &&
                   (caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) == 0;
  const std::size_t n = pad ? size : count;
  fr->nb_samples = static_cast<int>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int16_t l = i < count ? src[2 * i] : 0;
    const std::int16_t r = i < count ? src[2 * i + 1] : 0;
    switch (fr->format) {
      case AV_SAMPLE_FMT_S16: {
        auto* d = reinterpret_cast<std::int16_t*>(fr->data[0]);
        d[2 * i] = l;
        d[2 * i + 1] = r;
        break;
      }
      case AV_SAMPLE_FMT_S16P:
        reinterpret_cast<std::int16_t*>(fr->data[0])[i] = l;
        reinterpret_cast<std::int16_t*>(fr->data[1])[i] = r;
        break;
      case AV_SAMPLE_FMT_FLT: {
        auto* d = reinterpret_cast<float*>(fr->data[0]);
        d[2 * i] = static_cast<float>(l) / 32768.0f;
        d[2 * i + 1] = static_cast<float>(r) / 32768.0f;
        break;
      }
      case AV_SAMPLE_FMT_FLTP:
        reinterpret_cast<float*>(fr->data[0])[i] = static_cast<float>(l) / 32768.0f;
        reinterpret_cast<float*>(fr->data[1])[i] = static_cast<float>(r) / 32768.0f;
        break;
      default:
        break;
    }
  }
  fr->pts = audio_samples_;
  audio_samples_ += static_cast<std::int64_t>(n);
  send(audio_.get(), audio_stream_, fr, false);
}

bool LibavWriter::finish(std::string& error) {
  if (!finished_) {
    finished_ = true;
    if (format_ctx_ && header_written_) {
      if (error_.empty() && audio_ && !pending_audio_.empty()) {
        encode_audio(pending_audio_.data(), pending_audio_.size() / 2);
      }
      pending_audio_.clear();
      if (error_.empty()) send(video_.get(), video_stream_, nullptr, reuse_packets_);
      if (error_.empty() && audio_) send(audio_.get(), audio_stream_, nullptr, false);
      if (format_ == VideoFormat::kGif && have_picture_) {
        // The last picture's delay: up to the end of its frame.
        const std::uint64_t start = gif_centiseconds(last_change_);
        const std::uint64_t end = gif_centiseconds(next_frame_);
        av_opt_set_int(format_ctx_->priv_data, "final_delay",
                       static_cast<std::int64_t>(end - start), 0);
      }
      // The trailer goes on even after an error, so what was written can be read.
      const int rc = av_write_trailer(format_ctx_.get());
      if (rc < 0) fail("the file's end", rc);
      if (format_ctx_->pb != nullptr) {
        avio_flush(format_ctx_->pb);
        const int io = format_ctx_->pb->error;
        if (io < 0) fail("the file", io);
        const int closed = avio_closep(&format_ctx_->pb);
        if (closed < 0) fail("the file", closed);
      }
    }
    video_.reset();
    audio_.reset();
    format_ctx_.reset();
    finish_result_ = error_.empty();
  }
  if (!finish_result_) error = error_;
  return finish_result_;
}

}  // namespace

bool video_format_for(std::string_view path, VideoFormat& format) {
  static constexpr std::pair<const char*, VideoFormat> kKinds[] = {
      {".mkv", VideoFormat::kMkv},
      {".mp4", VideoFormat::kMp4},
      {".webm", VideoFormat::kWebm},
      {".gif", VideoFormat::kGif},
  };
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& [ext, kind] : kKinds) {
    // A name that is only the extension (".mkv") is a hidden file with no extension.
    if (name.size() > std::strlen(ext) && ends_with_nocase(name, ext)) {
      format = kind;
      return true;
    }
  }
  return false;
}

std::unique_ptr<VideoWriter> VideoWriter::create(const std::string& path, std::string& error,
                                                 settings::MkvCodec mkv) {
  // The libraries' notes and statistics are not for the player's user; errors come back here.
  av_log_set_level(AV_LOG_ERROR);
  VideoFormat format{};
  if (!video_format_for(path, format)) {
    error = "cannot write " + path + ": the video file's name must end in " + kVideoExtensions;
    return nullptr;
  }
  auto writer = std::make_unique<LibavWriter>(path, format, mkv);
  if (!writer->open(error)) return nullptr;
  return writer;
}

}  // namespace host
