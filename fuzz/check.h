// What a fuzz target calls to say a property failed: the fuzzer (and the
// corpus replay) reports an abort as a finding, with the input that did it.
#pragma once

#include <cstdlib>

namespace fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzz
