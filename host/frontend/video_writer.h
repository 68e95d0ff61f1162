// Writes the mode 13h screen, one picture per 70 Hz tick, and the machine's
// sound as a video file through libavformat and libavcodec. The file name's
// extension chooses the container and the codecs:
//
//   .mkv   UT Video (lossless planar RGB, 320x200, sample aspect 5:6), or FFV1
//          where HOSTDOS_MKV_CODEC asks for it, and FLAC;
//   .mp4   H.264 (libx264; else the best MPEG-4 video encoder there is) and
//          AAC (else Opus), 640x400 (each pixel doubled) with sample aspect 5:6;
//   .webm  VP9 and Opus, 640x400 with sample aspect 5:6;
//   .gif   the screen's own 256 colours in every picture (no quantising),
//          320x200, no sound.
//
// A sample aspect of 5:6 shows 320x200 (or 640x400) as 4:3 without any
// filtering. The video formats run at 70 frames a second: frame n shows the
// screen at the end of tick n. A GIF counts time in hundredths of a second:
// a picture that stays for several ticks is one GIF frame, and the picture of
// tick n starts at the hundredth nearest to n/70 s, so every picture is kept
// and the timing never drifts (pictures that change every tick last one or
// two hundredths in turn).
//
// Sound arrives as 16-bit stereo frames at kAudioRate; the track holds
// exactly those samples, the first at time 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/settings.h"
#include "host/vga.h"

namespace host {

enum class VideoFormat { kMkv, kMp4, kWebm, kGif };

// What the error messages name as the accepted extensions.
inline constexpr const char* kVideoExtensions = ".mkv, .mp4, .webm or .gif";

// The format a file name's extension asks for (any letter case); false when
// the extension is none of the above.
bool video_format_for(std::string_view path, VideoFormat& format);

// The frame rate of the video formats, and the start of frame `frame` of a
// GIF in hundredths of a second (the hundredth nearest to frame / 70 s).
inline constexpr int kVideoFrameRate = 70;
constexpr std::uint64_t gif_centiseconds(std::uint64_t frame) {
  return (frame * 100 + kVideoFrameRate / 2) / kVideoFrameRate;
}

class VideoWriter {
 public:
  // Creates `path` and sets up the container and the encoders; `mkv` is the
  // picture codec of a .mkv file. Null with a reason (naming the file) on
  // failure; nothing is left behind then.
  static std::unique_ptr<VideoWriter> create(const std::string& path, std::string& error,
                                             settings::MkvCodec mkv = settings::MkvCodec::kUtVideo);
  virtual ~VideoWriter() = default;

  // Frame `frame` shows `pixels` (320x200 colour indices) in the colours of
  // `dac` (0-63 components). Frames come in increasing order; the frames
  // between two calls repeat the earlier picture, those before the first call
  // are black. After an error the writer takes nothing more.
  virtual void picture(std::uint64_t frame, const std::uint8_t* pixels, const vga::Dac& dac) = 0;
  // `count` frames of interleaved 16-bit stereo sound at kAudioRate.
  virtual void audio(const std::int16_t* frames, std::size_t count) = 0;
  // Ends the file after the last picture's frame: flushes the encoders,
  // writes the trailer and closes it. Safe to call again (it returns the
  // first result). False with a reason when anything failed on the way.
  virtual bool finish(std::string& error) = 0;
  // The first error so far (empty when there is none).
  virtual const std::string& error() const = 0;

  // Frames of the video written so far, repeats included.
  virtual std::uint64_t frames() const = 0;
  virtual const std::string& path() const = 0;
};

}  // namespace host
