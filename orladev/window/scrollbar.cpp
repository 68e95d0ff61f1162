#include "orladev/window/scrollbar.h"

#include "orladev/window/screen.h"

namespace {

void put_cell(int x, int y, std::uint8_t character, int attribute) {
  if (std::uint8_t* cell = screen_cell(x, y)) {
    cell[0] = character;
    cell[1] = static_cast<std::uint8_t>(attribute);
  }
}

void put_char(int x, int y, std::uint8_t character) {
  if (std::uint8_t* cell = screen_cell(x, y)) cell[0] = character;
}

// Division rounding toward minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The bar's geometry: s and e are the frame cells at both ends along the
// axis, `across` the frame line the bar stands on.
struct Geometry {
  int s;
  int e;
  int across;
  int track() const { return e - s - 3; }  // L: cells from s + 2 to e - 2
};

Geometry geometry(const ScrollBar* bar) {
  const WindowBox* w = bar->window;
  if (bar->vertical) return {w->ul_y, w->lr_y, bar->top_left ? w->ul_x : w->lr_x};
  return {w->ul_x, w->lr_x, bar->top_left ? w->ul_y : w->lr_y};
}

// Screen cell of a position along the bar's axis.
void bar_cell(const ScrollBar* bar, const Geometry& g, int along, std::uint8_t character,
              int attribute) {
  if (bar->vertical) {
    put_cell(g.across, along, character, attribute);
  } else {
    put_cell(along, g.across, character, attribute);
  }
}

void draw_arrows(const ScrollBar* bar, const Geometry& g) {
  bar_cell(bar, g, g.s + 1, bar->vertical ? SCROLL_UP_ARROW : SCROLL_LEFT_ARROW, bar->arrow_color);
  bar_cell(bar, g, g.e - 1, bar->vertical ? SCROLL_DOWN_ARROW : SCROLL_RIGHT_ARROW,
           bar->arrow_color);
}

std::int64_t range(const ScrollBar* bar) {
  return static_cast<std::int64_t>(bar->max_value) - bar->min_value + 1;
}

std::int32_t clamp_back(std::int64_t v, const ScrollBar* bar) {
  return static_cast<std::int32_t>(v < bar->min_value ? bar->min_value : v);
}

}  // namespace

void window_vert_scrollbar(WindowBox* box, int color) {
  const int x = box->lr_x;
  put_char(x, box->ul_y + 1, SCROLL_UP_ARROW);
  put_char(x, box->lr_y - 1, SCROLL_DOWN_ARROW);
  for (int y = box->ul_y + 2; y <= box->lr_y - 2; ++y) put_char(x, y, SCROLL_TRACK);
  WindowBox strip{};
  window_set(&strip, x, box->ul_y + 1, x, box->lr_y - 1);
  window_color(&strip, color);
}

void window_horiz_scrollbar(WindowBox* box, int color) {
  const int y = box->lr_y;
  put_char(box->ul_x + 1, y, SCROLL_LEFT_ARROW);
  put_char(box->lr_x - 1, y, SCROLL_RIGHT_ARROW);
  for (int x = box->ul_x + 2; x <= box->lr_x - 2; ++x) put_char(x, y, SCROLL_TRACK);
  WindowBox strip{};
  window_set(&strip, box->ul_x + 1, y, box->lr_x - 1, y);
  window_color(&strip, color);
}

void window_define_scrollbar(ScrollBar* bar, WindowBox* window, int vertical, int top_left,
                             int normal_color, int arrow_color, std::int32_t min_value,
                             std::int32_t max_value, std::int32_t line_step,
                             std::int32_t page_step) {
  bar->window = window;
  bar->vertical = static_cast<std::int16_t>(vertical);
  bar->top_left = static_cast<std::int16_t>(top_left);
  bar->normal_color = static_cast<std::int16_t>(normal_color);
  bar->arrow_color = static_cast<std::int16_t>(arrow_color);
  bar->min_value = min_value;
  bar->max_value = max_value;
  bar->line_step = line_step;
  bar->page_step = page_step;
}

void window_draw_scrollbar(ScrollBar* bar) {
  const Geometry g = geometry(bar);
  draw_arrows(bar, g);
  for (int a = g.s + 2; a <= g.e - 2; ++a) bar_cell(bar, g, a, SCROLL_TRACK, bar->normal_color);
}

std::int32_t window_make_thumb(std::int32_t value, const ScrollBar* bar) {
  const Geometry g = geometry(bar);
  const std::int64_t r = range(bar);
  // A bar without track cells, or with an empty range, has its thumb on the
  // first track position, which then lies outside the track.
  if (g.track() <= 0 || r <= 0) return g.s + 2;
  return static_cast<std::int32_t>(g.s + 2 +
                                   floor_div(static_cast<std::int64_t>(value) * g.track(), r));
}

std::int32_t window_translate_thumb(int cell, const ScrollBar* bar) {
  const Geometry g = geometry(bar);
  // No track cells: there is nothing to map, every cell means the minimum.
  if (g.track() <= 0) return bar->min_value;
  std::int64_t v = floor_div(static_cast<std::int64_t>(cell - g.s - 2) * range(bar), g.track());
  if (v > bar->max_value) v = bar->max_value;
  if (v < bar->min_value) v = bar->min_value;
  return static_cast<std::int32_t>(v);
}

std::int32_t window_draw_thumb(std::int32_t value, ScrollBar* bar) {
  const Geometry g = geometry(bar);
  draw_arrows(bar, g);
  const std::int32_t thumb = window_make_thumb(value, bar);
  for (int a = g.s + 2; a <= g.e - 2; ++a) {
    bar_cell(bar, g, a, a == thumb ? SCROLL_THUMB : SCROLL_TRACK, bar->normal_color);
  }
  return thumb;
}

int window_scrollbar_detect(int x, int y, std::int32_t* new_value, int code, std::int32_t value,
                            ScrollBar* bar) {
  const Geometry g = geometry(bar);
  const int along = bar->vertical ? y : x;
  const int across = bar->vertical ? x : y;
  const bool fresh = code == SCROLL_FRESH;
  int result = SCROLL_MISS;

  if (!fresh || (across == g.across && along > g.s && along < g.e)) {
    const std::int32_t thumb = window_make_thumb(value, bar);
    if ((fresh || code == SCROLL_LINE_BACK) && along == g.s + 1) {
      result = SCROLL_LINE_BACK;
      *new_value = clamp_back(static_cast<std::int64_t>(value) - bar->line_step, bar);
    } else if ((fresh || code == SCROLL_LINE_FORWARD) && along == g.e - 1) {
      result = SCROLL_LINE_FORWARD;
      *new_value = static_cast<std::int32_t>(static_cast<std::int64_t>(value) + bar->line_step);
    } else if ((fresh || code == SCROLL_THUMB_DRAG) && along == thumb) {
      result = SCROLL_THUMB_DRAG;
      *new_value = value;
    } else if (code == SCROLL_THUMB_DRAG) {
      result = SCROLL_THUMB_DRAG;
      *new_value = window_translate_thumb(along, bar);
    } else if ((fresh || code == SCROLL_PAGE_BACK) && thumb > along) {
      result = SCROLL_PAGE_BACK;
      *new_value = clamp_back(static_cast<std::int64_t>(value) - bar->page_step, bar);
    } else if ((fresh || code == SCROLL_PAGE_FORWARD) && thumb < along) {
      result = SCROLL_PAGE_FORWARD;
      *new_value = static_cast<std::int32_t>(static_cast<std::int64_t>(value) + bar->page_step);
    }
  }
  if (result == SCROLL_MISS && code != SCROLL_FRESH) return code;
  return result;
}

int window_detect(int x, int y, std::int32_t* new_value, std::int32_t entry_step,
                  std::int32_t first_shown, int code, std::int32_t value, ScrollBar* bar) {
  *new_value = value;
  const Geometry g = geometry(bar);
  const WindowBox* w = bar->window;
  const int along = bar->vertical ? y : x;
  const int across = bar->vertical ? x : y;
  // The interior across the axis lies strictly between the two frame lines.
  const int across_low = bar->vertical ? w->ul_x : w->ul_y;
  const int across_high = bar->vertical ? w->lr_x : w->lr_y;
  const bool inside_across = across > across_low && across < across_high;
  const bool inside_along = along > g.s && along < g.e;

  const int r = window_scrollbar_detect(x, y, new_value, code, value, bar);
  const int d = r == SCROLL_MISS ? code : r;

  auto entry_under_mouse = [&]() {
    std::int64_t v = static_cast<std::int64_t>(along - g.s - 1) * entry_step + first_shown;
    if (v > bar->max_value) v = bar->max_value;
    if (v < bar->min_value) v = bar->min_value;
    *new_value = static_cast<std::int32_t>(v);
  };

  if (d == SCROLL_FRESH && r == SCROLL_MISS) {
    if (inside_across && inside_along) entry_under_mouse();
  } else if (d >= 0) {
    if (inside_along) {
      entry_under_mouse();
    } else if (along <= g.s) {
      *new_value = clamp_back(static_cast<std::int64_t>(value) - bar->line_step, bar);
    } else {
      *new_value = static_cast<std::int32_t>(static_cast<std::int64_t>(value) + bar->line_step);
    }
  }
  if (r == SCROLL_MISS && d != SCROLL_FRESH) return d;
  return r;
}
