#pragma once
// `v` held within lo..hi. Unlike std::clamp a range that ends before it
// starts is allowed (a window narrower than its frame): the result is then
// lo for a value below lo and hi otherwise.
inline int clamp_to(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
