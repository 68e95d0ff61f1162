// The library's own mouse cursor in mode 13h and the video helpers, on the
// headless machine: every check compares the whole frame buffer (or work
// buffer) byte for byte with a picture worked out here from the pattern and
// the cursor image.
#include "orladev/system/mouse_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "host/bios.h"
#include "host/mouse.h"
#include "host/vga.h"
#include "orladev/system/mouse.h"
#include "orladev/system/video.h"
#include "tests/orladev/library_state.h"

namespace {

constexpr int W = VIDEO_WIDTH;
constexpr int H = VIDEO_HEIGHT;
using Frame = std::vector<std::uint8_t>;

// Every pixel differs from its neighbours, and no pixel is 0 or FFh.
std::uint8_t pattern(int x, int y) {
  return static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 250);
}

class MouseCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orladev_test::power_on();
    saved_arrow_ = MOUSE_ARROW;
    VIDEO_INIT(0x13, 1);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) *VIDEO_ADDRESS(x, y) = pattern(x, y);
    }
    ASSERT_EQ(MOUSE_INIT(-1, 0x13), -1);
    MOUSE_SET_HOTSPOT(0, 0);
    MOUSE_SET_WORK_BUFFER(nullptr, 0);
  }
  void TearDown() override {
    MOUSE_ARROW = saved_arrow_;
    MOUSE_INIT(0, 3);
  }

  static Frame frame() {
    return Frame(host::vga::frame_buffer(), host::vga::frame_buffer() + W * H);
  }
  static Frame plain() {
    Frame f(W * H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) f[static_cast<std::size_t>(y * W + x)] = pattern(x, y);
    }
    return f;
  }
  // `under` with `image` laid over it, its hot spot (hx, hy) at (x, y).
  static Frame with_cursor(Frame under, const std::uint8_t* image, int x, int y, int hx, int hy,
                           int width = W, int height = H) {
    for (int iy = 0; iy < 16; ++iy) {
      for (int ix = 0; ix < 16; ++ix) {
        const int sx = x - hx + ix;
        const int sy = y - hy + iy;
        const std::uint8_t v = image[iy * 16 + ix];
        if (sx < 0 || sy < 0 || sx >= width || sy >= height || v == MOUSE_TRANSPARENT) continue;
        under[static_cast<std::size_t>(sy * width + sx)] = v;
      }
    }
    return under;
  }
  // Pixels of a that differ from b, as a bounding box {x0, y0, x1, y1}.
  static std::array<int, 4> changed_box(const Frame& a, const Frame& b) {
    std::array<int, 4> box{W, H, -1, -1};
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if (a[static_cast<std::size_t>(y * W + x)] == b[static_cast<std::size_t>(y * W + x)])
          continue;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    }
    return box;
  }
  // The driver reports the mouse at pixel (x, y).
  static void move(int x, int y) { host::mouse::feed(2 * x, y, 0); }

  std::array<std::uint8_t, 256> saved_arrow_{};
};

TEST_F(MouseCursorTest, ArrowIsClippedAtEveryEdge) {
  struct Case {
    int x, y, hx, hy;
    std::array<int, 4> box;  // the pixels the arrow may touch
  };
  const Case cases[] = {
      {100, 50, 0, 0, {100, 50, 115, 65}},
      {318, 5, 0, 0, {318, 5, 319, 20}},       // 2 columns by 16 rows
      {3, 2, 8, 8, {0, 0, 10, 9}},             // left clip 5, top clip 6: 11 x 10 at (0, 0)
      {150, 190, 0, 0, {150, 190, 165, 199}},  // bottom rows cut
      {319, 199, 0, 0, {319, 199, 319, 199}},  // one pixel left
      {0, 0, 15, 15, {0, 0, 0, 0}},            // only the image's last pixel is on screen
      {310, 195, 4, 2, {306, 193, 319, 199}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " hot " << c.hx << "," << c.hy);
    MOUSE_SET_HOTSPOT(c.hx, c.hy);
    MOUSE_FORCE(c.x, c.y);
    mouse_show();
    const Frame want = with_cursor(plain(), MOUSE_ARROW.data(), c.x, c.y, c.hx, c.hy);
    EXPECT_EQ(frame(), want);
    const auto box = changed_box(frame(), plain());
    EXPECT_GE(box[0], c.box[0]);
    EXPECT_GE(box[1], c.box[1]);
    EXPECT_LE(box[2], c.box[2]);
    EXPECT_LE(box[3], c.box[3]);
    mouse_hide();
    EXPECT_EQ(frame(), plain()) << "hiding gives every pixel back";
  }
}

TEST_F(MouseCursorTest, TheBuiltInArrow) {
  const char* rows[] = {".B..", "BgB.", "BggB", "BgWg"};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t want = rows[y][x] == '.'   ? 0xFF
                                : rows[y][x] == 'B' ? 0x00
                                : rows[y][x] == 'g' ? 0x07
                                                    : 0x0F;
      EXPECT_EQ(MOUSE_ARROW[static_cast<std::size_t>(y * 16 + x)], want) << x << "," << y;
    }
  }
  EXPECT_EQ(MOUSE_ARROW[13 * 16 + 5], 0x00);
  EXPECT_EQ(MOUSE_ARROW[13 * 16 + 7], 0xFF);
  for (int i = 14 * 16; i < 256; ++i) EXPECT_EQ(MOUSE_ARROW[static_cast<std::size_t>(i)], 0xFF);
  EXPECT_EQ(MOUSE_CURSOR_BUFFER.image, MOUSE_ARROW.data());
}

TEST_F(MouseCursorTest, ShowAndHideDrawOnlyAtVisible) {
  MOUSE_FORCE(40, 40);
  EXPECT_EQ(MOUSE_SHOWING, -1);
  mouse_hide();
  mouse_show();
  EXPECT_EQ(frame(), plain()) << "still hidden one level";
  mouse_show();
  EXPECT_EQ(MOUSE_SHOWING, 0);
  const Frame shown = with_cursor(plain(), MOUSE_ARROW.data(), 40, 40, 0, 0);
  EXPECT_EQ(frame(), shown);
  mouse_show();
  EXPECT_EQ(MOUSE_SHOWING, 0);
  EXPECT_EQ(frame(), shown) << "showing a visible cursor draws nothing more";
  mouse_hide();
  mouse_hide();
  EXPECT_EQ(frame(), plain());
}

TEST_F(MouseCursorTest, MovementsRedrawAndGiveTheOldPlaceBack) {
  MOUSE_FORCE(10, 10);
  mouse_show();
  move(200, 120);
  EXPECT_EQ(MOUSE_X_TEMP, 200);
  EXPECT_EQ(MOUSE_Y_TEMP, 120);
  EXPECT_EQ(frame(), with_cursor(plain(), MOUSE_ARROW.data(), 200, 120, 0, 0));
  move(205, 122);  // overlapping the last place
  EXPECT_EQ(frame(), with_cursor(plain(), MOUSE_ARROW.data(), 205, 122, 0, 0));
  mouse_hide();
  move(60, 70);
  EXPECT_EQ(frame(), plain()) << "a hidden cursor only follows";
  EXPECT_EQ(MOUSE_X_TEMP, 60);
  std::int16_t x = 0;
  std::int16_t y = 0;
  mouse_get_status(&x, &y);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 70);
  mouse_show();
  EXPECT_EQ(frame(), with_cursor(plain(), MOUSE_ARROW.data(), 60, 70, 0, 0));
}

TEST_F(MouseCursorTest, TransparencyAndImageChange) {
  // Colour 00h is drawn like any other; only FFh lets the background through.
  std::array<std::uint8_t, 256> image{};
  image.fill(0x00);
  for (int i = 0; i < 256; i += 3) image[static_cast<std::size_t>(i)] = MOUSE_TRANSPARENT;
  image[17] = 0xFE;
  MOUSE_FORCE(100, 100);
  mouse_show();
  MOUSE_CHANGE_CURSOR_BEGIN();
  MOUSE_CURSOR_BUFFER.image = image.data();
  move(150, 20);  // while the change goes on, only noted
  EXPECT_EQ(frame(), with_cursor(plain(), MOUSE_ARROW.data(), 100, 100, 0, 0));
  MOUSE_CHANGE_CURSOR_END();
  EXPECT_EQ(frame(), with_cursor(plain(), image.data(), 150, 20, 0, 0))
      << "the new image, at the place noted meanwhile";
  EXPECT_EQ(frame()[static_cast<std::size_t>(20 * W + 150)], pattern(150, 20));
  EXPECT_EQ(frame()[static_cast<std::size_t>(20 * W + 151)], 0x00);
  mouse_hide();
  EXPECT_EQ(frame(), plain());

  // Hidden: the bracket does nothing.
  MOUSE_CHANGE_CURSOR_BEGIN();
  move(30, 30);
  MOUSE_CHANGE_CURSOR_END();
  EXPECT_EQ(MOUSE_X_TEMP, 30);
  EXPECT_EQ(frame(), plain());
}

TEST_F(MouseCursorTest, FrozenMovementsAreDrawnAtTheThaw) {
  MOUSE_FORCE(50, 50);
  mouse_show();
  const Frame at_start = frame();
  MOUSE_FREEZE();
  move(80, 90);
  move(120, 130);
  EXPECT_EQ(frame(), at_start);
  EXPECT_EQ(MOUSE_X_TEMP, 50);
  MOUSE_THAW();
  EXPECT_EQ(MOUSE_SHOWING, 0);
  EXPECT_EQ(frame(), with_cursor(plain(), MOUSE_ARROW.data(), 120, 130, 0, 0))
      << "only the last move";
  // Hidden while frozen: the thaw draws nothing but the cursor is where the mouse went.
  mouse_hide();
  MOUSE_FREEZE();
  move(10, 20);
  MOUSE_THAW();
  EXPECT_EQ(frame(), plain());
  EXPECT_EQ(MOUSE_X_TEMP, 10);
  EXPECT_EQ(MOUSE_Y_TEMP, 20);
  // A freeze drops a move noted before it.
  MOUSE_FREEZE();
  move(11, 21);
  MOUSE_FREEZE();
  MOUSE_THAW();
  EXPECT_EQ(MOUSE_X_TEMP, 10);
}

TEST_F(MouseCursorTest, TheThawMarkKeepsMovementsOut) {
  MOUSE_FORCE(50, 50);
  mouse_show();
  const Frame shown = frame();
  MOUSE_SHOWING = MOUSE_THAW_MARK;
  move(70, 70);
  EXPECT_EQ(MOUSE_X_TEMP, 50) << "neither stored";
  EXPECT_EQ(frame(), shown) << "nor drawn";
  MOUSE_SHOWING = 0;
  mouse_hide();
  EXPECT_EQ(frame(), plain());
}

class ViewPortTest : public MouseCursorTest {
 protected:
  static constexpr int kRow = 200;  // work buffer: 200 x 100
  static constexpr int kRows = 100;
  static std::uint8_t work_pattern(int x, int y) {
    return static_cast<std::uint8_t>(3 + (x * 5 + y * 3) % 240);
  }
  void SetUp() override {
    MouseCursorTest::SetUp();
    work_.resize(kRow * kRows);
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kRow; ++x)
        work_[static_cast<std::size_t>(y * kRow + x)] = work_pattern(x, y);
    }
    clean_ = work_;
    MOUSE_SET_WORK_BUFFER(work_.data(), kRow);
    // Work-buffer pixels (20, 10)-(139, 89) are shown at (100, 50)-(219, 129).
    MOUSE_SET_VIEW_PORT_LOC(100, 50, 219, 129);
    MOUSE_SET_VIEW_PORT(20, 10);
  }
  // The work buffer with the cursor (hot spot 0, 0, at screen (x, y)) laid in,
  // cut to the view port.
  Frame painted(int x, int y) const {
    Frame w = clean_;
    for (int iy = 0; iy < 16; ++iy) {
      for (int ix = 0; ix < 16; ++ix) {
        const int sx = x + ix;
        const int sy = y + iy;
        const std::uint8_t v = MOUSE_ARROW[static_cast<std::size_t>(iy * 16 + ix)];
        if (sx < 100 || sx > 219 || sy < 50 || sy > 129 || v == MOUSE_TRANSPARENT) continue;
        w[static_cast<std::size_t>((10 + sy - 50) * kRow + 20 + sx - 100)] = v;
      }
    }
    return w;
  }
  // The program's frame copy: the view port from the work buffer to the screen.
  void show_frame() {
    VideoBitmap bitmap{kRows, kRow, work_.data()};
    VIDEO_UPDATE(&bitmap, 20, 10, 100, 50, 120, 80);
  }
  Frame work_;
  Frame clean_;
};

TEST_F(ViewPortTest, RefreshPaintsTheCursorInAndDoneTakesItOut) {
  struct Case {
    int x, y;
    int result;
  };
  const Case cases[] = {
      {150, 80, -1},   // wholly inside
      {95, 45, -1},    // across the top-left corner
      {212, 125, -1},  // across the bottom-right corner
      {20, 20, 0},     // outside
      {220, 60, 0},    // just right of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    MOUSE_FORCE(c.x, c.y);
    mouse_show();
    EXPECT_EQ(MOUSE_REFRESH_VIEW_PORT(), c.result);
    EXPECT_EQ(work_, c.result != 0 ? painted(c.x, c.y) : clean_);
    show_frame();
    MOUSE_REFRESH_DONE();
    EXPECT_EQ(work_, clean_) << "the work buffer holds the frame alone again";
    mouse_hide();
    // The screen now shows the new frame: hiding gives back the frame, not the old pattern.
    Frame want = plain();
    for (int y = 50; y <= 129; ++y) {
      for (int x = 100; x <= 219; ++x) {
        want[static_cast<std::size_t>(y * W + x)] =
            clean_[static_cast<std::size_t>((y - 40) * kRow + x - 80)];
      }
    }
    EXPECT_EQ(frame(), want);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) *VIDEO_ADDRESS(x, y) = pattern(x, y);
    }
  }
}

TEST_F(ViewPortTest, NothingWhileHidden) {
  MOUSE_FORCE(150, 80);
  EXPECT_EQ(MOUSE_REFRESH_VIEW_PORT(), 0);
  MOUSE_REFRESH_DONE();
  EXPECT_EQ(work_, clean_);
}

TEST_F(MouseCursorTest, HardCursorModeMovesTheGreysToReservedEntries) {
  struct Case {
    int mode;
    int grey, white;  // new image bytes; 0 when the mode does nothing
  };
  const Case cases[] = {{1, 0x02, 0x03}, {2, 0xFD, 0xFE}, {3, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MOUSE_ARROW = saved_arrow_;
    std::array<std::uint8_t, 768> palette{};
    palette.fill(0x11);
    MOUSE_HARD_CURSOR_MODE(c.mode, palette.data());
    std::array<std::uint8_t, 768> want_palette{};
    want_palette.fill(0x11);
    std::array<std::uint8_t, 256> want_arrow = saved_arrow_;
    if (c.grey != 0) {
      for (int i = 0; i < 3; ++i) {
        want_palette[static_cast<std::size_t>(c.grey * 3 + i)] = 45;
        want_palette[static_cast<std::size_t>(c.white * 3 + i)] = 63;
      }
      for (auto& v : want_arrow) {
        if (v == 0x07)
          v = static_cast<std::uint8_t>(c.grey);
        else if (v == 0x0F)
          v = static_cast<std::uint8_t>(c.white);
      }
    }
    EXPECT_EQ(palette, want_palette);
    EXPECT_EQ(MOUSE_ARROW, want_arrow);
  }
  // Mode 2 writes palette bytes 759 to 764.
  std::array<std::uint8_t, 768> palette{};
  MOUSE_HARD_CURSOR_MODE(2, palette.data());
  EXPECT_EQ(palette[758], 0);
  EXPECT_EQ(palette[759], 45);
  EXPECT_EQ(palette[764], 63);
  EXPECT_EQ(palette[765], 0);
}

TEST(VideoTest, InitAddressAndLiveScreen) {
  host_test::power_on_headless();
  VIDEO_INIT(0x13, 0);
  EXPECT_EQ(VIDEO_MODE, 0x13);
  EXPECT_EQ(host::bios::video_mode(), 3) << "the mode is only recorded";
  host::vga::out_port(host::vga::kDacWriteIndexPort, 15);
  for (int i = 0; i < 3; ++i) host::vga::out_port(host::vga::kDacDataPort, 0);
  VIDEO_INIT(0x13, 1);
  EXPECT_EQ(host::bios::video_mode(), 0x13);
  EXPECT_EQ(host::vga::dac()[15], (host::vga::Rgb{63, 63, 63})) << "the mode's default colours";
  EXPECT_EQ(VIDEO_ADDRESS(7, 3), host::vga::frame_buffer() + 3 * 320 + 7);
  EXPECT_EQ(scr_live.rows, 200);
  EXPECT_EQ(scr_live.pitch, 320);
  EXPECT_EQ(scr_live.pixels, host::vga::frame_buffer());
  VIDEO_INIT(3, 1);
}

TEST(VideoTest, UpdateCopiesBlocksFromLargeBitmapsAndCutsAtTheEdges) {
  host_test::power_on_headless();
  VIDEO_INIT(0x13, 1);
  // 400 rows of 330 bytes: 132,000 bytes, beyond what 16-bit offsets reach.
  constexpr int kPitch = 330;
  constexpr int kRows = 400;
  std::vector<std::uint8_t> big(kPitch * kRows);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>((i * 31 + i / kPitch) & 0xFF);
  const VideoBitmap bitmap{kRows, kPitch, big.data()};
  struct Case {
    int sx, sy, dx, dy, w, h;
  };
  const Case cases[] = {
      {5, 350, 10, 20, 40, 30},      // rows past 64 KB of the source
      {0, 0, 0, 0, 320, 200},        // a whole screen
      {100, 300, 300, 190, 40, 20},  // cut at the right and bottom edges
      {10, 10, -5, -3, 20, 20},      // cut at the left and top
      {320, 390, 0, 0, 20, 20},      // cut at the source's right and bottom
      {0, 0, 50, 50, 10, 0},         // height 0: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy);
    std::fill_n(host::vga::frame_buffer(), host::bios::kGraphicsSegmentBytes, 0xEE);
    VIDEO_UPDATE(&bitmap, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
    std::vector<std::uint8_t> want(host::bios::kGraphicsSegmentBytes, 0xEE);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int sx = c.sx + x, sy = c.sy + y, dx = c.dx + x, dy = c.dy + y;
        if (sx >= kPitch || sy >= kRows || dx < 0 || dy < 0 || dx >= W || dy >= H) continue;
        want[static_cast<std::size_t>(dy * W + dx)] =
            big[static_cast<std::size_t>(sy * kPitch + sx)];
      }
    }
    EXPECT_EQ(
        std::vector<std::uint8_t>(host::vga::frame_buffer(),
                                  host::vga::frame_buffer() + host::bios::kGraphicsSegmentBytes),
        want);
  }
  VIDEO_INIT(3, 1);
}

}  // namespace
