// Memory blocks outside the program's data: paragraph-aligned blocks from
// DOS (or an upper memory block from the XMS driver when one is known and
// large enough), with low- and high-water statistics.
#pragma once

#include <cstdint>

extern std::uint8_t mem_max_free_set;
extern std::int32_t mem_max_free;
extern std::int32_t mem_min_free;
extern std::uint8_t umb_max_free_set;
extern std::int32_t umb_max_free;
extern std::int32_t umb_min_free;
extern std::int32_t mem_last_alloc_size;
extern std::int32_t mem_last_alloc_avail;
extern std::int32_t mem_last_alloc_umb;
extern std::uint8_t mem_last_alloc_failed;
extern std::int32_t mem_save_free_area;
extern std::int32_t umb_save_free_area;

extern int xms_exists;
extern int xms_disabled;
extern int xms_version;
inline constexpr int XMS_UMB_LIST_SIZE = 16;
extern std::uint16_t xms_umb_list[XMS_UMB_LIST_SIZE];
extern int xms_umb_mark;

std::uint8_t* mem_get(std::int32_t size);
int mem_free(void* block);
int mem_adjust(void* block, std::int32_t size);
std::int32_t mem_conv_get_avail();
std::int32_t mem_get_avail();
void mem_save_free();
void mem_restore_free();

int xms_detect();
std::int32_t xms_umb_get_avail();
std::uint8_t* xms_umb_get(std::int32_t size);
int xms_umb_free(void* block);

// Bytes a conventional block holds (from its memory control block), or -1
// when that cannot be told (an upper memory block, a foreign pointer).
std::int32_t mem_block_size(const void* block);
