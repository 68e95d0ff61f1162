// The conventional-memory arena (a chain of memory control blocks in a
// simulated real-mode address space below A000h) and the XMS driver's upper
// memory blocks.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "host/dos.h"
#include "host/dos_internal.h"

namespace host::dos {
namespace detail {
namespace {

constexpr std::uint32_t kFirstMcb = 0x0100;
constexpr std::uint32_t kProgramParagraphs = 0x0800;  // the program's own block, 32 KiB
constexpr std::uint32_t kFreeMcb = kFirstMcb + 1 + kProgramParagraphs;
constexpr std::uint32_t kArenaLimit = 0xA000;
constexpr std::uint32_t kMaxFreeParagraphs = kArenaLimit - kFreeMcb - 1;
constexpr std::uint32_t kUmbBase = 0xC800;
constexpr std::uint32_t kUmbLimit = 0xF000;

struct Memory {
  bool ready = false;
  std::vector<std::uint8_t> conv = std::vector<std::uint8_t>(kArenaLimit * 16);
  std::uint32_t end = 0;  // first segment after the arena
  std::vector<std::uint8_t> umb;
  std::uint32_t umb_paragraphs = 0;
  std::map<std::uint16_t, std::uint16_t> umb_blocks;  // segment -> paragraphs
};

Memory& memory() {
  static Memory m;
  return m;
}

struct Mcb {
  std::uint8_t* p;
  char sig() const { return static_cast<char>(p[0]); }
  void set_sig(char c) const { p[0] = static_cast<std::uint8_t>(c); }
  std::uint16_t owner() const { return static_cast<std::uint16_t>(p[1] | (p[2] << 8)); }
  void set_owner(std::uint16_t v) const {
    p[1] = static_cast<std::uint8_t>(v);
    p[2] = static_cast<std::uint8_t>(v >> 8);
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(p[3] | (p[4] << 8)); }
  void set_size(std::uint32_t v) const {
    p[3] = static_cast<std::uint8_t>(v);
    p[4] = static_cast<std::uint8_t>(v >> 8);
  }
};

Mcb mcb(std::uint32_t seg) {
  return Mcb{memory().conv.data() + seg * 16};
}

void ensure_arena() {
  if (!memory().ready) configure_memory(kDefaultFreeMemory, 0);
}

std::uint16_t psp() {
  return static_cast<std::uint16_t>(kFirstMcb + 1);
}

// Merges neighbouring free blocks; false when the chain is damaged.
bool coalesce() {
  Memory& m = memory();
  std::uint32_t seg = kFirstMcb;
  while (true) {
    if (seg >= m.end) return false;
    Mcb b = mcb(seg);
    if (b.sig() != 'M' && b.sig() != 'Z') return false;
    std::uint32_t next = seg + 1 + b.size();
    if (b.sig() == 'Z') return next == m.end;
    if (next >= m.end) return false;
    Mcb n = mcb(next);
    if (n.sig() != 'M' && n.sig() != 'Z') return false;
    if (b.owner() == 0 && n.owner() == 0) {
      b.set_size(b.size() + 1 + n.size());
      b.set_sig(n.sig());
      continue;
    }
    seg = next;
  }
}

// Finds the control block of the allocated block at `segment`.
bool find_block(std::uint16_t segment, std::uint32_t& at) {
  Memory& m = memory();
  std::uint32_t seg = kFirstMcb;
  while (seg < m.end) {
    Mcb b = mcb(seg);
    if (b.sig() != 'M' && b.sig() != 'Z') return fail(kArenaTrashed);
    if (seg + 1 == segment) {
      if (b.owner() == 0) return fail(kInvalidBlock);
      at = seg;
      return true;
    }
    if (b.sig() == 'Z') break;
    seg += 1 + b.size();
  }
  return fail(kInvalidBlock);
}

// Cuts the block at `seg` to `paragraphs`, the rest becoming a free block.
void split(std::uint32_t seg, std::uint32_t paragraphs) {
  Mcb b = mcb(seg);
  if (b.size() <= paragraphs) return;
  Mcb rest = mcb(seg + 1 + paragraphs);
  rest.set_sig(b.sig());
  rest.set_owner(0);
  rest.set_size(b.size() - paragraphs - 1);
  b.set_sig('M');
  b.set_size(paragraphs);
}

std::uint16_t largest_free() {
  if (!coalesce()) return 0;
  Memory& m = memory();
  std::uint32_t best = 0;
  std::uint32_t seg = kFirstMcb;
  while (seg < m.end) {
    Mcb b = mcb(seg);
    if (b.owner() == 0) best = std::max(best, b.size());
    if (b.sig() == 'Z') break;
    seg += 1 + b.size();
  }
  return static_cast<std::uint16_t>(best);
}

}  // namespace

void reset_memory() {
  configure_memory(kDefaultFreeMemory, 0);
}

}  // namespace detail

using detail::fail;

void configure_memory(std::uint32_t free_bytes, std::uint32_t umb_bytes) {
  detail::Memory& m = detail::memory();
  std::fill(m.conv.begin(), m.conv.end(), 0);
  std::uint32_t free_paragraphs = std::min(free_bytes / 16, detail::kMaxFreeParagraphs);
  detail::Mcb prog = detail::mcb(detail::kFirstMcb);
  prog.set_sig('M');
  prog.set_owner(detail::psp());
  prog.set_size(detail::kProgramParagraphs);
  std::memcpy(prog.p + 8, "PROGRAM", 7);
  detail::Mcb rest = detail::mcb(detail::kFreeMcb);
  rest.set_sig('Z');
  rest.set_owner(0);
  rest.set_size(free_paragraphs);
  m.end = detail::kFreeMcb + 1 + free_paragraphs;
  m.umb_paragraphs = std::min(umb_bytes / 16, detail::kUmbLimit - detail::kUmbBase);
  m.umb.assign(m.umb_paragraphs * 16, 0);
  m.umb_blocks.clear();
  m.ready = true;
}

bool allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  detail::ensure_arena();
  largest = 0;
  if (!detail::coalesce()) return fail(kArenaTrashed);
  detail::Memory& m = detail::memory();
  std::uint32_t seg = detail::kFirstMcb;
  while (seg < m.end) {
    detail::Mcb b = detail::mcb(seg);
    if (b.owner() == 0 && b.size() >= paragraphs) {
      detail::split(seg, paragraphs);
      b.set_owner(detail::psp());
      segment = static_cast<std::uint16_t>(seg + 1);
      return true;
    }
    if (b.sig() == 'Z') break;
    seg += 1 + b.size();
  }
  largest = detail::largest_free();
  return fail(kNotEnoughMemory);
}

bool free_block(std::uint16_t segment) {
  detail::ensure_arena();
  std::uint32_t at = 0;
  if (!detail::find_block(segment, at)) return false;
  detail::mcb(at).set_owner(0);
  return true;
}

bool resize_block(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
  detail::ensure_arena();
  largest = 0;
  std::uint32_t at = 0;
  if (!detail::find_block(segment, at)) return false;
  if (!detail::coalesce()) return fail(kArenaTrashed);
  detail::Mcb b = detail::mcb(at);
  if (paragraphs > b.size()) {
    std::uint32_t avail = b.size();
    std::uint32_t next = at + 1 + b.size();
    if (b.sig() == 'M' && detail::mcb(next).owner() == 0) {
      detail::Mcb n = detail::mcb(next);
      avail += 1 + n.size();
      if (paragraphs <= avail) {
        b.set_sig(n.sig());
        b.set_size(avail);
      }
    }
    if (paragraphs > avail) {
      largest = static_cast<std::uint16_t>(std::min<std::uint32_t>(avail, 0xFFFF));
      return fail(kNotEnoughMemory);
    }
  }
  detail::split(at, paragraphs);
  detail::coalesce();
  return true;
}

std::uint16_t largest_free_block() {
  detail::ensure_arena();
  return detail::largest_free();
}

std::uint16_t psp_segment() {
  detail::ensure_arena();
  return detail::psp();
}

std::uint8_t* segment_pointer(std::uint16_t segment) {
  detail::ensure_arena();
  detail::Memory& m = detail::memory();
  if (segment >= detail::kFirstMcb && segment < m.end) return m.conv.data() + segment * 16u;
  if (segment >= detail::kUmbBase && segment < detail::kUmbBase + m.umb_paragraphs) {
    return m.umb.data() + (segment - detail::kUmbBase) * 16u;
  }
  return nullptr;
}

bool pointer_segment(const void* pointer, std::uint16_t& segment) {
  detail::ensure_arena();
  detail::Memory& m = detail::memory();
  auto p = reinterpret_cast<std::uintptr_t>(pointer);
  auto conv = reinterpret_cast<std::uintptr_t>(m.conv.data());
  if (p >= conv + detail::kFirstMcb * 16 && p < conv + m.end * 16 && (p - conv) % 16 == 0) {
    segment = static_cast<std::uint16_t>((p - conv) / 16);
    return true;
  }
  auto umb = reinterpret_cast<std::uintptr_t>(m.umb.data());
  if (!m.umb.empty() && p >= umb && p < umb + m.umb.size() && (p - umb) % 16 == 0) {
    segment = static_cast<std::uint16_t>(detail::kUmbBase + (p - umb) / 16);
    return true;
  }
  return false;
}

bool xms_present() {
  detail::ensure_arena();
  return detail::memory().umb_paragraphs > 0;
}

std::uint16_t umb_largest_free() {
  detail::ensure_arena();
  detail::Memory& m = detail::memory();
  std::uint32_t best = 0;
  std::uint32_t at = detail::kUmbBase;
  for (const auto& [seg, size] : m.umb_blocks) {
    best = std::max(best, seg - at);
    at = seg + size;
  }
  best = std::max(best, detail::kUmbBase + m.umb_paragraphs - at);
  return static_cast<std::uint16_t>(best);
}

bool umb_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  detail::ensure_arena();
  detail::Memory& m = detail::memory();
  largest = 0;
  if (m.umb_paragraphs == 0) return fail(kNotEnoughMemory);
  if (paragraphs > 0) {
    std::uint32_t at = detail::kUmbBase;
    auto try_gap = [&](std::uint32_t gap_end) {
      if (gap_end - at >= paragraphs) {
        segment = static_cast<std::uint16_t>(at);
        m.umb_blocks[segment] = paragraphs;
        return true;
      }
      return false;
    };
    for (const auto& [seg, size] : m.umb_blocks) {
      if (try_gap(seg)) return true;
      at = seg + size;
    }
    if (try_gap(detail::kUmbBase + m.umb_paragraphs)) return true;
  }
  largest = umb_largest_free();
  return fail(kNotEnoughMemory);
}

bool umb_free(std::uint16_t segment) {
  detail::ensure_arena();
  if (detail::memory().umb_blocks.erase(segment) == 0) return fail(kInvalidBlock);
  return true;
}

}  // namespace host::dos
