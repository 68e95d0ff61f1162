// The picture routines on their own: DRAW_FLI's three modes, its frame timing
// and its ends; READ_FILE, IFF2SCR and LOADIMS on small files.
#include <array>
#include <fstream>
#include <vector>

#include "codec/fli.h"
#include "codec/fli_encode.h"
#include "codec/iff_encode.h"
#include "tests/codec/fli_test_files.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace fli_test;

// A colour chunk setting `count` entries from `first` to `value`.
Bytes colours(unsigned first, unsigned count, std::uint8_t value) {
  Bytes d;
  le16(d, 1);
  d.push_back(static_cast<std::uint8_t>(first));
  d.push_back(static_cast<std::uint8_t>(count == 256 ? 0 : count));
  d.insert(d.end(), static_cast<std::size_t>(count) * 3, value);
  return chunk(codec::FLI_COLOR, d);
}
// A line-compressed chunk that writes `marker` at pixel 0.
Bytes mark(std::uint8_t marker) {
  Bytes d;
  le16(d, 0);
  le16(d, 1);
  d.insert(d.end(), {1, 0, 1, marker});
  return chunk(codec::FLI_LC, d);
}

// Records, at every tick, the marker pixel the display shows.
std::vector<std::pair<std::uint64_t, std::uint8_t>> g_marks;
void tick_and_record() {
  MUSIC_VBL();
  const std::uint8_t m = host::vga::frame_buffer()[0];
  if (g_marks.empty() || g_marks.back().second != m) {
    g_marks.emplace_back(host::player_machine::tick_number(host::clock().now()), m);
  }
}

class PictureRoutines : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    drive_c();
    host::bios::set_video_mode(0x13);
    host::vga::load_default_palette();
    INSTALL_KEY();
    g_marks.clear();
  }

  void write(const char* name, const Bytes& bytes) {
    std::ofstream(drive_c() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // DRAW_FLI expected to end the program: returns the first text line shown.
  std::string ending_message(const char* name, std::int16_t mode = 0) {
    std::uint16_t frames = 0;
    try {
      DRAW_FLI(name, WORKSEG, PALETTE, mode, frames);
    } catch (const ProgramEnded& end) {
      ended_with_ = end.code;
      std::string text;
      const std::uint8_t* cells = host::bios::segment_memory(host::bios::kColorTextSegment);
      for (int i = 0; i < 80 && cells[i * 2] != 0; ++i) text += static_cast<char>(cells[i * 2]);
      text.erase(text.find_last_not_of(' ') + 1);
      EXPECT_EQ(host::bios::video_mode(), 2);
      return text;
    }
    return "(no end)";
  }

  std::uint8_t* screen() { return host::vga::frame_buffer(); }

  int ended_with_ = -1;  // the exit status of the last end ending_message saw
};

TEST_F(PictureRoutines, WholeFileDrawsEveryFrameOneEverySpeedTicks) {
  write("A.FLI", fli_file({frame({colours(0, 256, 10), mark(1)}), frame({mark(2)}),
                           frame({mark(3)}), frame({mark(1)})},
                          3, 5));
  host::player_machine::hook_timer(tick_and_record, 70);
  std::uint16_t frames = 0;
  ASSERT_TRUE(DRAW_FLI("A.FLI", WORKSEG, PALETTE, 0, frames));
  EXPECT_EQ(screen()[0], 3);  // the closing ring frame is not read
  EXPECT_EQ(dac_component(200, 1), 10);
  ASSERT_EQ(g_marks.size(), 3u);
  EXPECT_EQ(g_marks[1].first - g_marks[0].first, 5u);
  EXPECT_EQ(g_marks[2].first - g_marks[1].first, 5u);
}

TEST_F(PictureRoutines, SpeedZeroPlaysWithoutWaiting) {
  write("A.FLI", fli_file({frame({mark(1)}), frame({mark(2)}), frame({mark(3)})}, 3, 0));
  start_tick();
  const auto before = host::clock().now();
  std::uint16_t frames = 0;
  ASSERT_TRUE(DRAW_FLI("A.FLI", WORKSEG, PALETTE, 0, frames));
  EXPECT_EQ(host::clock().now(), before);
  EXPECT_EQ(screen()[0], 3);
}

TEST_F(PictureRoutines, FirstFrameKeepsColoursAwayFromTheDisplayThenResumeDrawsTheRest) {
  write("A.FLI", fli_file({frame({colours(16, 16, 40), mark(1)}),
                           frame({colours(0, 1, 33), mark(2)}), frame({mark(3)})},
                          3, 2));
  start_tick();
  std::array<std::uint8_t, 768> palette;
  palette.fill(7);
  const auto dac_before = host::vga::dac();
  std::uint16_t frames = 0;
  ASSERT_TRUE(DRAW_FLI("A.FLI", WORKSEG, palette.data(), -1, frames));
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(screen()[0], 1);
  EXPECT_EQ(host::vga::dac(), dac_before);  // the display's colours did not change
  for (int i = 0; i < 768; ++i) {
    ASSERT_EQ(palette[i], (i >= 48 && i < 96) ? 40 : 7) << i;
  }
  // the resume call with the frame count draws frames 2 and 3, colours to the DAC
  std::uint16_t unused = 0;
  ASSERT_TRUE(DRAW_FLI("", WORKSEG, palette.data(), static_cast<std::int16_t>(frames), unused));
  EXPECT_EQ(screen()[0], 3);
  EXPECT_EQ(dac_component(0, 0), 33);
  EXPECT_EQ(palette[0], 7);
}

TEST_F(PictureRoutines, OneFrameFileResumesToNothing) {
  write("ONE.FLI", fli_file({frame({mark(9)}), frame({mark(1)})}, 1, 5));
  start_tick();
  std::uint16_t frames = 0;
  ASSERT_TRUE(DRAW_FLI("ONE.FLI", WORKSEG, PALETTE, -1, frames));
  EXPECT_EQ(frames, 1);
  const auto before = host::clock().now();
  ASSERT_TRUE(DRAW_FLI("", WORKSEG, PALETTE, 1, frames));
  EXPECT_EQ(screen()[0], 9);  // the ring frame was not drawn
  EXPECT_EQ(host::clock().now(), before);
  // the file was closed: it can be replaced
  EXPECT_TRUE(host::dos::delete_file("ONE.FLI"));
}

TEST_F(PictureRoutines, LaterFormatColoursAreSkipped) {
  Bytes c256;
  le16(c256, 1);
  c256.insert(c256.end(), {0, 1, 200, 200, 200});
  write("A.FLI", fli_file({frame({chunk(4, c256), mark(4)})}, 1, 0));
  const auto dac_before = host::vga::dac();
  std::uint16_t frames = 0;
  ASSERT_TRUE(DRAW_FLI("A.FLI", WORKSEG, PALETTE, 0, frames));
  EXPECT_EQ(screen()[0], 4);
  EXPECT_EQ(host::vga::dac(), dac_before);
}

TEST_F(PictureRoutines, AKeyHeldWhenAFrameWaitBeginsStopsBeforeItIsDrawn) {
  write("A.FLI", fli_file({frame({mark(1)}), frame({mark(2)})}, 2, 0));
  host::keyboard::push_scan(0x39);  // space held
  std::uint16_t frames = 0;
  EXPECT_FALSE(DRAW_FLI("A.FLI", WORKSEG, PALETTE, 0, frames));
  EXPECT_NE(screen()[0], 1);
  EXPECT_TRUE(host::dos::delete_file("A.FLI"));  // closed
}

TEST_F(PictureRoutines, DamagedFilesEndTheProgramWithTheirMessage) {
  Bytes big_frame;
  le32(big_frame, 65409);
  le16(big_frame, 0xF1FA);
  big_frame.resize(16, 0);
  Bytes bad_chunk = frame({chunk(codec::FLI_BRUN, {1, 0x7F})});  // line data runs out
  Bytes cut = fli_file({frame({mark(1)})}, 2, 0);                // second frame missing
  Bytes tiny;
  le32(tiny, 8);
  le16(tiny, 0xF1FA);
  tiny.resize(16, 0);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;  // on the text screen, as the era's player wrote it
    const char* problem;  // on standard error, what the user is told
  };
  const Case cases[] = {
      {"FLC.FLI", fli_file({frame({mark(1)})}, 1, 0, 0xAF12), "Cant find .flc file.",
       "FLC.FLI: an FLC animation (magic AF12h); the player shows FLI animations only"},
      {"BAD.FLI", fli_file({frame({mark(1)})}, 1, 0, 0x1234), "Bad .flc file.",
       "BAD.FLI: not an FLI file (magic 1234h, not AF11h)"},
      {"SHORT.FLI", Bytes(60, 0), "Bad .flc file.",
       "SHORT.FLI: not an FLI file (shorter than the 128-byte header)"},
      {"MAGIC.FLI", fli_file({Bytes(16, 0)}, 1, 0), "Error in .flc file.",
       "MAGIC.FLI: damaged at frame 1 (a frame header that is not an FLI frame's)"},
      {"BIG.FLI", fli_file({big_frame}, 1, 0), "Frame found to be too big.",
       "BIG.FLI: damaged at frame 1 (a frame larger than 65,408 bytes)"},
      {"TINY.FLI", fli_file({tiny}, 1, 0), "Error in .flc file.",
       "TINY.FLI: damaged at frame 1 (a frame header that is not an FLI frame's)"},
      {"CHUNK.FLI", fli_file({bad_chunk}, 1, 0), "Error in .flc file.",
       "CHUNK.FLI: damaged at frame 1 (a chunk runs past its frame or the screen)"},
      {"CUT.FLI", cut, "Error in .flc file.",
       "CUT.FLI: damaged at frame 2 (the file ends before its frame header)"},
      {"NONE.FLI",
       {},
       "Error opening file.",
       "NONE.FLI: the animation cannot be opened (file not found)"},
  };
  for (const auto& k : cases) {
    host::bios::set_video_mode(0x13);
    if (!k.file.empty()) write(k.name, k.file);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ending_message(k.name), k.message) << k.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("introplay: ") + k.problem + "\n");
    EXPECT_EQ(ended_with_, 1) << k.name;
  }
}

// ---- still pictures ---------------------------------------------------------

TEST_F(PictureRoutines, ReadFileTakesAtMost65535Bytes) {
  Bytes big(70000, 3);
  write("BIG.DAT", big);
  std::uint16_t bytes = 0;
  std::vector<std::uint8_t> destination(0x10000, 0);
  EXPECT_EQ(READ_FILE("BIG.DAT", destination.data(), bytes), 0xFFFF);
  EXPECT_EQ(bytes, 65535);
  EXPECT_EQ(destination[65534], 3);
  EXPECT_EQ(destination[65535], 0);
  EXPECT_EQ(READ_FILE("NONE.DAT", destination.data(), bytes), 0);
  EXPECT_EQ(bytes, 0);
}

TEST_F(PictureRoutines, Iff2scrDrawsAndPointsAtThePalette) {
  Bytes pixels(4 * 2, 6), palette(768, 100);
  Bytes file;
  ASSERT_TRUE(codec::iff_encode_pbm(4, 2, pixels, palette, file));
  std::memset(screen(), 0xEE, 64000);
  const std::uint32_t at = IFF2SCR(file.data(), static_cast<std::uint32_t>(file.size()), REALSCR);
  ASSERT_LE(at, file.size() - 768);
  EXPECT_EQ(file[at], 100);
  EXPECT_EQ(screen()[3], 6);
  EXPECT_EQ(screen()[4], 0xEE);
  EXPECT_EQ(screen()[320 + 3], 6);
  EXPECT_EQ(screen()[640], 0xEE);

  // no BODY tag: no palette to use
  const Bytes no_body(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at + 768));
  EXPECT_GT(IFF2SCR(no_body.data(), static_cast<std::uint32_t>(no_body.size()), REALSCR),
            no_body.size() - 768);
}

TEST_F(PictureRoutines, LoadimsTakesThePaletteAndWritesNothingPastTheScreen) {
  const std::filesystem::path sample = std::filesystem::path(KIT_SHARED_DIR) / "samples" /
                                       "implode" / "stormlib" / "raw_bin_4096_zeros_64KiB.bin.imp";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "sample files not found at " << sample;
  // 65,536 zero bytes: a palette and more than a whole screen
  std::filesystem::copy_file(sample, drive_c() / "Z.IMS");
  std::uint8_t* segment = host::bios::segment_memory(0xA000);
  std::memset(segment, 0xEE, 0x10000);
  std::uint8_t* palette = LOADIMS("Z.IMS", REALSCR, WORKSEG);
  ASSERT_NE(palette, nullptr);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], 0) << i;
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(segment[i], 0) << i;
  for (int i = 64000; i < 0x10000; ++i) ASSERT_EQ(segment[i], 0xEE) << i;
  EXPECT_EQ(LOADIMS("NONE.IMS", REALSCR, WORKSEG), nullptr);
}

}  // namespace
