// Video BIOS (interrupt 10h) and the BIOS data area, as the kit's text screen
// and the player see them. Display memory is plain byte arrays addressed by
// their real-mode segment.
#pragma once

#include <cstdint>

namespace host::bios {

inline constexpr std::uint16_t kColorTextSegment = 0xB800;
inline constexpr std::uint16_t kMonoTextSegment = 0xB000;
inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr int kTextSegmentBytes = 0x8000;       // 32 KiB of text memory per adapter
inline constexpr int kGraphicsSegmentBytes = 0x10000;  // mode 13h uses the first 64,000

// The display memory of a segment (B800h, B000h or A000h); nullptr for others.
std::uint8_t* segment_memory(std::uint16_t segment);

// Service 0Fh: current video mode.
int video_mode();
// Service 00h: set the mode and clear its display memory; text modes return to 25 rows.
void set_video_mode(int mode);
// Service 11h/12h (rows == 50, 8x8 font) or 11h/14h (8x16 font, 25 rows), text modes only.
void load_rom_font(int rows);
// Service 11h/30h: number of text rows (DL + 1).
int text_rows();

// Services 01h/02h/03h: cursor shape (start/end scan lines; start bit 5 set hides it)
// and position of page 0.
void set_cursor_shape(int start, int end);
void cursor_shape(int& start, int& end);
void set_cursor_position(int x, int y);
void cursor_position(int& x, int& y);

// BIOS data area bytes: equipment list (40:10h) and current video mode (40:49h).
std::uint8_t& equipment_byte();
std::uint8_t& data_area_video_mode();

// Resets everything above to a freshly booted colour VGA in mode 3, 80x25 (tests).
void reset();

}  // namespace host::bios
