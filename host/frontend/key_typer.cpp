#include "host/frontend/key_typer.h"

#include <algorithm>
#include <utility>

#include "host/frontend/keymap.h"

namespace host::keys {

void KeyTyper::type(keyboard::KeyWord key) {
  if (!keyboard::scan_handler_installed()) {
    keyboard::push_key(key);
    return;
  }
  for (std::uint8_t code : make_codes(key)) keyboard::push_scan(code);
  std::vector<std::uint8_t> release = break_codes(key);
  if (release.empty()) return;
  const auto repeated = std::find_if(pending_.begin(), pending_.end(),
                                     [key](const Pending& p) { return p.key == key; });
  if (repeated != pending_.end()) pending_.erase(repeated);
  // Every release is `hold_` after its press, so the newest falls due last.
  pending_.push_back({clock().now() + hold_, key, std::move(release)});
}

void KeyTyper::release_due() {
  const Micros now = clock().now();
  while (!pending_.empty() && pending_.front().when <= now) {
    for (std::uint8_t code : pending_.front().codes) keyboard::push_scan(code);
    pending_.pop_front();
  }
}

}  // namespace host::keys
