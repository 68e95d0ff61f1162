#include "orladev/system/memory.h"

#include "host/dos.h"

std::uint8_t mem_max_free_set = 0;
std::int32_t mem_max_free = -1;
std::int32_t mem_min_free = 100000000;
std::uint8_t umb_max_free_set = 0;
std::int32_t umb_max_free = -1;
std::int32_t umb_min_free = 100000000;
std::int32_t mem_last_alloc_size = 0;
std::int32_t mem_last_alloc_avail = 0;
std::int32_t mem_last_alloc_umb = 0;
std::uint8_t mem_last_alloc_failed = 0;
std::int32_t mem_save_free_area = 0;
std::int32_t umb_save_free_area = 0;

int xms_exists = 0;
int xms_disabled = 0;
int xms_version = 0;
std::uint16_t xms_umb_list[XMS_UMB_LIST_SIZE] = {};
int xms_umb_mark = 0;

namespace {

constexpr std::uint16_t kUpperMemorySegment = 0xA000;
// The version our XMS driver reports.
constexpr int kXmsDriverVersion = 0x0300;

// Paragraphs DOS is asked for: always one more than the whole paragraphs in
// size. Sizes beyond what a 16-bit request can name give 0 (refused).
std::uint32_t dos_paragraphs(std::int32_t size) {
  const std::uint32_t paragraphs = (static_cast<std::uint32_t>(size) >> 4) + 1;
  return paragraphs > 0xFFFF ? 0 : paragraphs;
}

bool segment_of(const void* block, std::uint16_t& segment) {
  return block != nullptr && host::dos::pointer_segment(block, segment);
}

}  // namespace

std::int32_t mem_conv_get_avail() {
  return static_cast<std::int32_t>(host::dos::largest_free_block()) * 16;
}

std::int32_t xms_umb_get_avail() {
  if (xms_exists == 0) return 0;
  return static_cast<std::int32_t>(host::dos::umb_largest_free()) * 16;
}

std::int32_t mem_get_avail() {
  const std::int32_t conv = mem_conv_get_avail();
  const std::int32_t umb = xms_umb_get_avail();
  return conv > umb ? conv : umb;
}

std::uint8_t* mem_get(std::int32_t size) {
  if (size <= 0) {
    mem_last_alloc_failed = 1;
    return nullptr;
  }
  const std::int32_t conv = mem_conv_get_avail();
  const std::int32_t umb = xms_umb_get_avail();
  mem_last_alloc_size = size;
  mem_last_alloc_avail = conv;
  mem_last_alloc_umb = umb;
  if (mem_max_free_set == 0) {
    mem_max_free = mem_min_free = conv;
    mem_max_free_set = 0xFF;
  }
  if (umb_max_free_set == 0) {
    umb_max_free = umb_min_free = umb;
    umb_max_free_set = 0xFF;
  }
  std::uint8_t* block = nullptr;
  if (size <= umb) {
    block = xms_umb_get(size);
    if (block != nullptr) {
      const std::int32_t left = xms_umb_get_avail();
      if (left < umb_min_free) umb_min_free = left;
    }
  }
  if (block == nullptr) {
    const std::uint32_t paragraphs = dos_paragraphs(size);
    std::uint16_t segment = 0;
    std::uint16_t largest = 0;
    if (paragraphs != 0 &&
        host::dos::allocate(static_cast<std::uint16_t>(paragraphs), segment, largest)) {
      block = host::dos::segment_pointer(segment);
    }
    const std::int32_t left = mem_conv_get_avail();
    if (left < mem_min_free) mem_min_free = left;
  }
  mem_last_alloc_failed = block == nullptr ? 1 : 0;
  return block;
}

int mem_free(void* block) {
  std::uint16_t segment = 0;
  if (!segment_of(block, segment)) return -1;
  if (segment >= kUpperMemorySegment) return xms_umb_free(block);
  return host::dos::free_block(segment) ? 0 : -1;
}

int mem_adjust(void* block, std::int32_t size) {
  std::uint16_t segment = 0;
  if (!segment_of(block, segment) || size < 0) return -1;
  const std::uint32_t paragraphs = dos_paragraphs(size);
  std::uint16_t largest = 0;
  if (paragraphs == 0) return -1;
  return host::dos::resize_block(segment, static_cast<std::uint16_t>(paragraphs), largest) ? 0 : -1;
}

void mem_save_free() {
  mem_save_free_area = mem_min_free;
  umb_save_free_area = umb_min_free;
}

void mem_restore_free() {
  const std::int32_t conv = mem_conv_get_avail();
  mem_min_free = mem_save_free_area < conv ? mem_save_free_area : conv;
  const std::int32_t umb = xms_umb_get_avail();
  umb_min_free = umb_save_free_area < umb ? umb_save_free_area : umb;
}

int xms_detect() {
  xms_exists = 0;
  if (xms_disabled == 0 && host::dos::xms_present()) {
    xms_version = kXmsDriverVersion;
    if (xms_version >= 0x0200) xms_exists = -1;
  }
  umb_max_free = -1;
  umb_max_free_set = 0;
  return xms_exists;
}

std::uint8_t* xms_umb_get(std::int32_t size) {
  if (xms_umb_mark >= XMS_UMB_LIST_SIZE || size <= 0) return nullptr;
  const std::uint32_t paragraphs = (static_cast<std::uint32_t>(size) + 15) / 16;
  if (paragraphs > 0xFFFF) return nullptr;
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
  if (!host::dos::umb_allocate(static_cast<std::uint16_t>(paragraphs), segment, largest)) {
    return nullptr;
  }
  xms_umb_list[xms_umb_mark++] = segment;
  return host::dos::segment_pointer(segment);
}

int xms_umb_free(void* block) {
  std::uint16_t segment = 0;
  if (!segment_of(block, segment)) return 0;
  for (int i = 0; i < xms_umb_mark; ++i) {
    if (xms_umb_list[i] != segment) continue;
    for (int j = i + 1; j < xms_umb_mark; ++j) xms_umb_list[j - 1] = xms_umb_list[j];
    --xms_umb_mark;
    break;
  }
  return host::dos::umb_free(segment) ? 1 : 0;
}

std::int32_t mem_block_size(const void* block) {
  std::uint16_t segment = 0;
  if (!segment_of(block, segment) || segment == 0 || segment >= kUpperMemorySegment) return -1;
  const std::uint8_t* header = host::dos::segment_pointer(static_cast<std::uint16_t>(segment - 1));
  if (header == nullptr) return -1;
  return static_cast<std::int32_t>(header[3] | (header[4] << 8)) * 16;
}
