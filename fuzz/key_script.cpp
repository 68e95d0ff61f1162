// libFuzzer target: the key script language (HOSTDOS_KEYS). Any bytes are a
// script. A refused script leaves the steps alone and says why; an accepted
// one adds only steps a headless run can play: real key words, cells of an
// 80x50 screen, pauses of at most about twelve days.
#include "host/frontend/key_script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const host::ScriptStep marker{host::ScriptStep::Kind::kPause, 0, 0, 0, 0, 1};
  std::vector<host::ScriptStep> steps{marker};
  std::string error;
  if (!host::parse_key_script(script, steps, error)) {
    check(!error.empty());
    check(steps.size() == 1 && steps[0] == marker);
    return 0;
  }
  check(!steps.empty() && steps[0] == marker);  // steps are added after what was there
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const host::ScriptStep& s = steps[i];
    switch (s.kind) {
      case host::ScriptStep::Kind::kKey:
        check(s.key != 0);
        break;
      case host::ScriptStep::Kind::kMouse:
        check(s.column >= 0 && s.column < 80 && s.row >= 0 && s.row < 50);
        check(s.buttons >= -1 && s.buttons <= 2);
        break;
      case host::ScriptStep::Kind::kPause:
        check(s.pause <= (host::Micros{1} << 40));
        break;
      case host::ScriptStep::Kind::kDiskChange:
        break;
    }
  }
  return 0;
}
