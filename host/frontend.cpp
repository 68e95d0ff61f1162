#include "host/frontend.h"

namespace host {
namespace {

// The machine before a program chooses its display: nothing is shown, no
// input ever comes, and a wait lets its time pass.
class NoFrontEnd final : public FrontEnd {
 public:
  void present() override {}
  void pump(Micros deadline) override { clock().sleep_until(deadline); }
  void shutdown() override {}
};

std::unique_ptr<FrontEnd>& current() {
  static std::unique_ptr<FrontEnd> fe = std::make_unique<NoFrontEnd>();
  return fe;
}

std::uint64_t g_input_count = 0;

std::function<void()>& disk_change_handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

FrontEnd& frontend() {
  return *current();
}

void set_frontend(std::unique_ptr<FrontEnd> fe) {
  if (fe == nullptr) fe = std::make_unique<NoFrontEnd>();
  current() = std::move(fe);
}

void give_back_display() {
  FrontEnd& fe = frontend();
  fe.present();
  fe.shutdown();
}

void play_audio(const std::int16_t* frames, std::size_t count) {
  if (count != 0) frontend().play_audio(frames, count);
}

void poll() {
  FrontEnd& fe = frontend();
  fe.present();
  fe.pump(clock().now());
}

void poll_for_child() {
  FrontEnd& fe = frontend();
  fe.present();
  fe.pump_for_child();
}

void wait_input_until(Micros deadline) {
  FrontEnd& fe = frontend();
  fe.present();
  const std::uint64_t before = g_input_count;
  do {
    fe.pump(deadline);
  } while (g_input_count == before && clock().now() < deadline);
}

void wait_until(Micros deadline) {
  FrontEnd& fe = frontend();
  fe.present();
  do {
    const std::uint64_t before = g_input_count;
    fe.pump(deadline);
    // Input that arrived may have changed the screen (a mouse event handler draws).
    if (g_input_count != before) fe.present();
  } while (clock().now() < deadline);
}

void note_input() {
  ++g_input_count;
}
std::uint64_t input_count() {
  return g_input_count;
}

void set_disk_change_handler(std::function<void()> handler) {
  disk_change_handler() = std::move(handler);
}

bool disk_change_handler_set() {
  return static_cast<bool>(disk_change_handler());
}

bool request_disk_change() {
  const std::function<void()>& handler = disk_change_handler();
  if (!handler) return false;
  handler();
  return true;
}

}  // namespace host
