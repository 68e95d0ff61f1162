// A front end that keeps the sound the machine gives it and leaves the rest
// to the headless one: the music drivers' own samples, for the tests that
// compare them with another rendering or a recording.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/frontend.h"
#include "host/frontend/headless.h"

class AudioCapture final : public host::FrontEnd {
 public:
  explicit AudioCapture(std::unique_ptr<host::HeadlessFrontEnd> inner) : inner_(std::move(inner)) {}
  void present() override { inner_->present(); }
  void pump(host::Micros deadline) override { inner_->pump(deadline); }
  void shutdown() override { inner_->shutdown(); }
  void play_audio(const std::int16_t* frames, std::size_t count) override {
    samples.insert(samples.end(), frames, frames + 2 * count);
  }
  std::vector<std::int16_t> samples;  // interleaved left, right

 private:
  std::unique_ptr<host::HeadlessFrontEnd> inner_;
};
