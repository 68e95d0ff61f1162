// Scroll bars drawn into a window's frame line.
//
// The plain bars put two arrows and a shaded track into the right or bottom
// frame of a box. The ScrollBar object adds a thumb that follows a value
// between a minimum and a maximum, and hit tests that turn a click or drag on
// the bar (or on the list beside it) into a new value and a hit code.
#pragma once

#include <cstdint>

#include "orladev/window/window.h"

// Code page 437 characters of the bars.
inline constexpr std::uint8_t SCROLL_UP_ARROW = 0x18;
inline constexpr std::uint8_t SCROLL_DOWN_ARROW = 0x19;
inline constexpr std::uint8_t SCROLL_RIGHT_ARROW = 0x1A;
inline constexpr std::uint8_t SCROLL_LEFT_ARROW = 0x1B;
inline constexpr std::uint8_t SCROLL_TRACK = 0xB2;
inline constexpr std::uint8_t SCROLL_THUMB = 0x20;

// Hit codes of window_scrollbar_detect and window_detect.
inline constexpr int SCROLL_FRESH = -1;         // input only: a new stroke
inline constexpr int SCROLL_MISS = -2;          // no part of the bar was hit
inline constexpr int SCROLL_THUMB_DRAG = -3;    // the value follows the mouse
inline constexpr int SCROLL_LINE_BACK = -4;     // start arrow
inline constexpr int SCROLL_LINE_FORWARD = -5;  // end arrow
inline constexpr int SCROLL_PAGE_BACK = -6;     // track before the thumb
inline constexpr int SCROLL_PAGE_FORWARD = -7;  // track after the thumb

struct ScrollBar {
  WindowBox* window;          // the window on whose frame the bar lies
  std::int16_t vertical;      // non-zero: runs down a frame column
  std::int16_t top_left;      // non-zero: on the top or left frame line
  std::int16_t normal_color;  // track and thumb cells
  std::int16_t arrow_color;   // the two arrow cells
  std::int32_t min_value;
  std::int32_t max_value;
  std::int32_t line_step;  // arrow click, drag past the list's ends
  std::int32_t page_step;  // click on the track beside the thumb
};

void window_vert_scrollbar(WindowBox* box, int color);
void window_horiz_scrollbar(WindowBox* box, int color);

void window_define_scrollbar(ScrollBar* bar, WindowBox* window, int vertical, int top_left,
                             int normal_color, int arrow_color, std::int32_t min_value,
                             std::int32_t max_value, std::int32_t line_step,
                             std::int32_t page_step);
void window_draw_scrollbar(ScrollBar* bar);
// Cell along the bar's axis where the thumb of `value` lies.
std::int32_t window_make_thumb(std::int32_t value, const ScrollBar* bar);
// Value for a cell along the axis, held within the bar's range.
std::int32_t window_translate_thumb(int cell, const ScrollBar* bar);
// Draws arrows, track and the thumb of `value`; returns the thumb's cell.
std::int32_t window_draw_thumb(std::int32_t value, ScrollBar* bar);
int window_scrollbar_detect(int x, int y, std::int32_t* new_value, int code, std::int32_t value,
                            ScrollBar* bar);
int window_detect(int x, int y, std::int32_t* new_value, std::int32_t entry_step,
                  std::int32_t first_shown, int code, std::int32_t value, ScrollBar* bar);
