// libFuzzer target for the implode-format decoder (and, on the same bytes,
// the encoder).
//
// The input is decoded three ways: whole into a vector, into a bounded
// buffer, and through ExplodeStream in chunks whose sizes come from the
// input itself. All three must agree on the status and the bytes; the
// bounded buffer must never be written past its end. Then the input is
// compressed and must decode back to itself.
#include "codec/explode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codec/implode.h"
#include "fuzz/check.h"

namespace {

using fuzz::check;

void append(void* context, const std::uint8_t* data, std::size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), data, data + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);

  std::vector<std::uint8_t> whole;
  const codec::ExplodeResult r = codec::explode(in, whole);
  check(r.status != codec::ExplodeStatus::need_input &&
        r.status != codec::ExplodeStatus::output_full);
  check(r.produced == whole.size());
  check(r.consumed <= size);

  // Bounded: a capacity derived from the input, with a guard after it.
  const std::size_t cap = size > 0 ? (data[size - 1] * 61u + size) % (whole.size() + 2) : 0;
  std::vector<std::uint8_t> bounded(cap + 16, 0xEE);
  const codec::ExplodeResult b = codec::explode(in, std::span(bounded).first(cap));
  for (std::size_t i = cap; i < bounded.size(); ++i) check(bounded[i] == 0xEE);
  check(b.produced <= cap);
  check(b.produced == 0 || std::memcmp(bounded.data(), whole.data(), b.produced) == 0);
  if (b.status != codec::ExplodeStatus::output_full) {
    check(b.status == r.status && b.produced == r.produced);
  } else {
    check(b.produced == cap);
  }

  // Chunked: chunk sizes 1..64 from a simple generator seeded by the size.
  std::vector<std::uint8_t> streamed;
  codec::ExplodeStream stream(append, &streamed);
  std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 1;
  std::size_t pos = 0;
  std::size_t consumed = 0;
  codec::ExplodeResult s;
  while (pos < size && !stream.done()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(size - pos, 1 + (seed >> 16) % 64);
    s = stream.feed(in.subspan(pos, n));
    consumed += s.consumed;
    pos += n;
  }
  if (!stream.done()) s = stream.finish();
  check(s.status == r.status);
  check(streamed == whole);
  if (r.ok()) check(consumed == r.consumed);

  // The encoder: the input, compressed in a mode and dictionary taken
  // from its first byte, decodes back to itself.
  if (size > 0) {
    const auto mode = (data[0] & 1) ? codec::ImplodeMode::ascii : codec::ImplodeMode::binary;
    const unsigned dict = 1024u << ((data[0] >> 1) % 3);
    const std::vector<std::uint8_t> packed = codec::implode(in, mode, dict);
    std::vector<std::uint8_t> back;
    const codec::ExplodeResult rt = codec::explode(packed, back);
    check(rt.ok() && rt.consumed == packed.size() && back.size() == size);
    check(std::memcmp(back.data(), data, size) == 0);
  }
  return 0;
}
