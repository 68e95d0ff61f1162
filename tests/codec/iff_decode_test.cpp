// The IFF picture walk and ByteRun1 lines on small hand-made files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/iff.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::IffStatus;

void be16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void be32(Bytes& b, std::uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}
void tagged(Bytes& b, const char* tag, const Bytes& data) {
  b.insert(b.end(), tag, tag + 4);
  be32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}
Bytes bmhd(unsigned w, unsigned h, unsigned planes = 0, unsigned masking = 0,
           unsigned compression = 1) {
  Bytes d;
  be16(d, w);
  be16(d, h);
  d.resize(20, 0);
  d[8] = static_cast<std::uint8_t>(planes);
  d[9] = static_cast<std::uint8_t>(masking);
  d[10] = static_cast<std::uint8_t>(compression);
  return d;
}
Bytes picture(unsigned w, unsigned h, const Bytes& body, std::size_t cmap_size = 768) {
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' '};
  tagged(f, "BMHD", bmhd(w, h));
  Bytes cmap(cmap_size);
  for (std::size_t i = 0; i < cmap.size(); ++i) cmap[i] = static_cast<std::uint8_t>(i);
  tagged(f, "CMAP", cmap);
  tagged(f, "BODY", body);
  return f;
}

struct Layout {
  const char* form = "PBM ";
  unsigned planes = 8;
  unsigned masking = 0;
  unsigned compression = 1;
  std::uint32_t camg = 0;  // a CAMG chunk before the BODY when non-zero
};
Bytes picture(unsigned w, unsigned h, const Layout& l, const Bytes& body) {
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  f.insert(f.end(), l.form, l.form + 4);
  tagged(f, "BMHD", bmhd(w, h, l.planes, l.masking, l.compression));
  Bytes cmap(768);
  for (std::size_t i = 0; i < cmap.size(); ++i) cmap[i] = static_cast<std::uint8_t>(i);
  tagged(f, "CMAP", cmap);
  if (l.camg != 0) {
    Bytes mode;
    be32(mode, l.camg);
    tagged(f, "CAMG", mode);
  }
  tagged(f, "BODY", body);
  return f;
}

struct Screen {
  Bytes pixels = Bytes(codec::IFF_SCREEN_SIZE, 0xAA);
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 320 + x]; }
};

TEST(IffFindstr, FindsTheDataAfterTagAndLengthAndStopsAtTheEnd) {
  const char text[] = "xxBMBMHD\0\0\0\x04zz";
  const Bytes file(text, text + sizeof text - 1);
  EXPECT_EQ(codec::FINDSTR(file, 0, "BMHD"), 4u + 8u);  // resumes after a partial match
  EXPECT_EQ(codec::FINDSTR(file, 5, "BMHD"), codec::IFF_NOT_FOUND);
  EXPECT_EQ(codec::FINDSTR(file, 0, "CMAP"), codec::IFF_NOT_FOUND);
  EXPECT_EQ(codec::FINDSTR(file, 100, "BMHD"), codec::IFF_NOT_FOUND);
  const Bytes cut(file.begin(), file.begin() + 10);  // tag present, length cut off
  EXPECT_EQ(codec::FINDSTR(cut, 0, "BMHD"), codec::IFF_NOT_FOUND);
}

TEST(IffByteRun, ControlBytesCopyRepeatAndSkip) {
  struct Case {
    const char* name;
    Bytes line;  // compressed data of one line
    unsigned width;
    std::vector<std::pair<int, int>> expect;  // (x, value)
  };
  Bytes literal128 = {127};
  for (int i = 0; i < 128; ++i) literal128.push_back(static_cast<std::uint8_t>(i));
  const Case cases[] = {
      {"127 copies 128 bytes", literal128, 128, {{0, 0}, {127, 127}, {128, 0xAA}}},
      {"-127 repeats one byte 128 times", {0x81, 7}, 128, {{0, 7}, {127, 7}, {128, 0xAA}}},
      {"-128 does nothing", {0x80, 0x80, 1, 4, 5}, 2, {{0, 4}, {1, 5}, {2, 0xAA}}},
      {"a run past the width ends the line", {0xFB, 3}, 4, {{0, 3}, {5, 3}, {6, 0xAA}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Screen s;
    codec::IffPicture pic;
    ASSERT_EQ(codec::IFF2SCR(picture(k.width, 1, k.line), s.pixels.data(), pic), IffStatus::ok);
    for (auto [x, v] : k.expect) EXPECT_EQ(s.at(x, 0), v) << "x " << x;
  }
}

TEST(IffPicture, ASmallPictureSitsTopLeftAndLeavesTheRest) {
  Bytes body;
  for (int y = 0; y < 3; ++y) body.insert(body.end(), {0xFD, static_cast<std::uint8_t>(y + 1)});
  Screen s;
  codec::IffPicture pic;
  ASSERT_EQ(codec::IFF2SCR(picture(4, 3, body), s.pixels.data(), pic), IffStatus::ok);
  EXPECT_EQ(pic.width, 4);
  EXPECT_EQ(pic.height, 3);
  EXPECT_EQ(s.at(3, 2), 3);
  EXPECT_EQ(s.at(4, 2), 0xAA);
  EXPECT_EQ(s.at(0, 3), 0xAA);
  EXPECT_EQ(pic.palette[767], 767 & 255);
}

TEST(IffPicture, LargerPicturesAreClippedToTheScreen) {
  // 400 x 250: each line a run of 100 (y & 255) then 300 of 9
  Bytes body;
  for (int y = 0; y < 250; ++y) {
    body.insert(body.end(), {0x9D, static_cast<std::uint8_t>(y)});  // 100
    body.insert(body.end(), {0x81, 9, 0x81, 9, 0xD5, 9});           // 128 + 128 + 44
  }
  Screen s;
  codec::IffPicture pic;
  ASSERT_EQ(codec::IFF2SCR(picture(400, 250, body), s.pixels.data(), pic), IffStatus::ok);
  EXPECT_EQ(s.at(99, 199), 199);
  EXPECT_EQ(s.at(319, 199), 9);
  EXPECT_EQ(s.at(0, 1), 1);  // lines start 320 apart, not 400
}

TEST(IffPicture, MissingOrMisplacedTagsEndTheSearch) {
  Bytes no_body = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' '};
  tagged(no_body, "BMHD", bmhd(2, 1));
  tagged(no_body, "CMAP", Bytes(768));
  Bytes cmap_first = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' '};
  tagged(cmap_first, "CMAP", Bytes(768));
  tagged(cmap_first, "BMHD", bmhd(2, 1));
  tagged(cmap_first, "BODY", {1, 5, 5});
  const Bytes nothing = {'F', 'O', 'R', 'M'};
  Bytes short_bmhd = {'B', 'M', 'H', 'D', 0, 0, 0, 20, 0};
  struct Case {
    const char* name;
    Bytes file;
    IffStatus expected;
  };
  const Case cases[] = {
      {"no BODY", no_body, IffStatus::no_body},
      {"CMAP before BMHD", cmap_first, IffStatus::no_cmap},
      {"no tags", nothing, IffStatus::no_bmhd},
      {"BMHD cut short", short_bmhd, IffStatus::no_bmhd},
  };
  for (const auto& k : cases) {
    Screen s;
    codec::IffPicture pic;
    EXPECT_EQ(codec::IFF2SCR(k.file, s.pixels.data(), pic), k.expected) << k.name;
  }
}

TEST(IffPicture, ShortCmapAndShortBodyStayInsideTheFile) {
  // a CMAP of 6 bytes: two colours, the rest black rather than the bytes
  // of the chunks that follow
  Bytes f = picture(2, 2, {1, 5, 6}, 6);
  Screen s;
  codec::IffPicture pic;
  EXPECT_EQ(codec::IFF2SCR(f, s.pixels.data(), pic), IffStatus::truncated);
  EXPECT_EQ(pic.palette[5], 5);
  EXPECT_EQ(pic.palette[6], 0);
  EXPECT_EQ(pic.palette[767], 0);
  EXPECT_EQ(s.at(0, 0), 5);  // the first line stays drawn
  EXPECT_EQ(s.at(1, 0), 6);
  EXPECT_EQ(s.at(0, 1), 0xAA);
  // the CMAP is the last thing in the file
  Bytes g = {'B', 'M', 'H', 'D', 0, 0, 0, 4, 0, 2, 0, 1, 'C', 'M', 'A', 'P', 0, 0, 3, 0, 1, 2};
  EXPECT_EQ(codec::IFF2SCR(g, s.pixels.data(), pic), IffStatus::no_body);
  EXPECT_EQ(pic.palette[1], 2);
  EXPECT_EQ(pic.palette[2], 0);
}

TEST(IffPicture, OddWidthLinesArePaddedToEvenAndThePadIsNotDrawn) {
  struct Case {
    const char* name;
    unsigned compression;
    Bytes body;  // two lines of 3 pixels, each padded to 4 bytes
  };
  const Case cases[] = {
      {"ByteRun1, the pad its own run", 1, {2, 1, 2, 3, 0, 9, 2, 4, 5, 6, 0, 9}},
      {"ByteRun1, the pad inside a run", 1, {0xFD, 7, 0xFD, 8}},
      {"stored", 0, {1, 2, 3, 9, 4, 5, 6, 9}},
  };
  const int expected[3][2][3] = {
      {{1, 2, 3}, {4, 5, 6}}, {{7, 7, 7}, {8, 8, 8}}, {{1, 2, 3}, {4, 5, 6}}};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].name);
    Screen s;
    codec::IffPicture pic;
    ASSERT_EQ(
        codec::IFF2SCR(picture(3, 2, Layout{.compression = cases[c].compression}, cases[c].body),
                       s.pixels.data(), pic),
        IffStatus::ok);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(s.at(x, y), expected[c][y][x]) << x << "," << y;
      EXPECT_EQ(s.at(3, y), 0xAA) << "the pad byte of line " << y;
    }
  }
}

TEST(IffPicture, BitPlanesGiveOneIndexBitEach) {
  // 10 pixels of 2 planes and a mask: each plane row is one 16-bit word.
  // Plane 0 = 1010000001.., plane 1 = 0110000001..: indices 1 2 3 0 0 0 0 0 0 3.
  const Bytes plane0 = {0xA0, 0x40};
  const Bytes plane1 = {0x60, 0x40};
  const Bytes mask = {0xFF, 0xC0};
  Bytes stored;
  for (const Bytes* row : {&plane0, &plane1, &mask})
    stored.insert(stored.end(), row->begin(), row->end());
  // The same in ByteRun1, with a repeat that runs past its row (cut there).
  const Bytes packed = {1, 0xA0, 0x40, 1, 0x60, 0x40, 0xFE, 0xFF};
  const int indices[10] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 3};
  for (unsigned compression : {0u, 1u}) {
    SCOPED_TRACE(compression);
    Bytes body = compression == 0 ? stored : packed;
    const Bytes second(body);
    body.insert(body.end(), second.begin(), second.end());  // two equal lines
    Screen s;
    codec::IffPicture pic;
    const Layout ilbm{.form = "ILBM", .planes = 2, .masking = 1, .compression = compression};
    ASSERT_EQ(codec::IFF2SCR(picture(10, 2, ilbm, body), s.pixels.data(), pic), IffStatus::ok);
    EXPECT_TRUE(pic.planar);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 10; ++x) EXPECT_EQ(s.at(x, y), indices[x]) << x << "," << y;
      EXPECT_EQ(s.at(10, y), 0xAA);
    }
    EXPECT_EQ(s.at(0, 2), 0xAA);
  }
}

TEST(IffPicture, PicturesWithoutOneIndexPerPixelAreRefusedUndrawn) {
  struct Case {
    const char* name;
    Layout layout;
    IffStatus expected;
  };
  const Case cases[] = {
      {"HAM", {.form = "ILBM", .planes = 6, .camg = 0x800}, IffStatus::ham},
      {"extra half-brite", {.form = "ILBM", .planes = 6, .camg = 0x80}, IffStatus::extra_halfbrite},
      {"24 planes", {.form = "ILBM", .planes = 24}, IffStatus::planes},
      {"no planes", {.form = "ILBM", .planes = 0}, IffStatus::planes},
      {"compression 2", {.form = "ILBM", .planes = 4, .compression = 2}, IffStatus::compression},
      {"a one-byte-per-pixel picture in compression 2", {.compression = 2}, IffStatus::compression},
      {"an interlace-only mode", {.form = "ILBM", .planes = 1, .camg = 0x4}, IffStatus::ok},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Screen s;
    codec::IffPicture pic;
    EXPECT_EQ(codec::IFF2SCR(picture(16, 1, k.layout, Bytes(64, 0xFF)), s.pixels.data(), pic),
              k.expected);
    if (k.expected != IffStatus::ok) {
      EXPECT_EQ(s.at(0, 0), 0xAA) << "nothing drawn";
    }
  }
  // "CAMG" met inside the body data is picture data, not a mode.
  Bytes body = {'C', 'A', 'M', 'G', 0, 0, 0, 4, 0, 0, 8, 0};
  Screen s;
  codec::IffPicture pic;
  EXPECT_EQ(
      codec::IFF2SCR(picture(16, 1, Layout{.form = "ILBM", .planes = 1, .compression = 0}, body),
                     s.pixels.data(), pic),
      IffStatus::ok);
}

TEST(IffPicture, ABitPlaneBodyCutShortKeepsWhatWasDecoded) {
  // 8 pixels, 1 plane: the first line whole, the second line missing.
  Screen s;
  codec::IffPicture pic;
  const Layout ilbm{.form = "ILBM", .planes = 1, .compression = 0};
  EXPECT_EQ(codec::IFF2SCR(picture(8, 2, ilbm, {0xF0, 0x00}), s.pixels.data(), pic),
            IffStatus::truncated);
  EXPECT_EQ(s.at(0, 0), 1);
  EXPECT_EQ(s.at(4, 0), 0);
}

}  // namespace
