// libFuzzer target for the FAT image reader: any bytes are a disk image. The
// boot sector (or the standard format its size names), the FAT, every
// directory down a few levels and every file are walked and read, in chunks
// whose sizes come from the image itself. Whatever the bytes, a read stays
// within its buffer, a listing is finite and a file never yields more than
// its size.
#include "host/fat_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/check.h"

namespace {

using fuzz::check;

constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxEntries = 64;

void walk(const host::fat::Image& image, std::uint32_t dir, int depth, std::size_t chunk) {
  std::vector<host::fat::Entry> entries;
  if (image.list(dir, entries) != host::fat::Fault::kNone) return;
  std::size_t visited = 0;
  for (const host::fat::Entry& e : entries) {
    if (++visited > kMaxEntries) break;
    check(!e.name.empty() && e.name.size() <= 12);
    if (e.attr & 0x10) {
      if (depth < kMaxDepth && e.name != "." && e.name != "..")
        walk(image, e.cluster, depth + 1, chunk);
      continue;
    }
    // Read the file twice: front to back in chunks, then from its middle.
    host::fat::FileCursor cursor;
    std::vector<std::uint8_t> buffer(chunk + 1, 0xA5);
    std::uint64_t total = 0;
    std::uint32_t offset = 0;
    for (int reads = 0; reads < 256; ++reads) {
      std::size_t done = 0;
      host::fat::Fault f = image.read(e, offset, buffer.data(), chunk, done, cursor);
      check(done <= chunk && buffer[chunk] == 0xA5);
      total += done;
      if (f != host::fat::Fault::kNone || done < chunk) break;
      offset += static_cast<std::uint32_t>(done);
    }
    check(total <= e.size);
    host::fat::FileCursor fresh;
    std::size_t done = 0;
    image.read(e, e.size / 2, buffer.data(), chunk, done, fresh);
    check(done <= chunk && buffer[chunk] == 0xA5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto source = std::make_shared<host::fat::MemorySource>(data, size);
  std::unique_ptr<host::fat::Image> image;
  if (host::fat::Image::open(source, image) != host::fat::Fault::kNone) {
    check(image == nullptr);
    return 0;
  }
  const host::fat::Geometry& g = image->geometry();
  check(g.max_cluster >= 2 && g.max_cluster <= 65525 && g.cluster_bytes() <= 65536);
  check(image->free_clusters() <= g.max_cluster - 1);
  // Chunk sizes from 1 byte up to a few clusters, chosen by the image.
  std::size_t chunk = 1 + (size > 3 ? (data[3] | (data[4] << 8)) : 511) % (3 * g.cluster_bytes());
  walk(*image, 0, 0, chunk);
  return 0;
}
