// Imploded screens that expand far beyond a screen: the loader takes the
// palette and the screen and decodes nothing after them.
#include <fstream>
#include <vector>

#include "codec/implode.h"
#include "tests/player/player_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPicture = 768 + 64000;

class ImsBomb : public PlayerTest {
 protected:
  // A picture (palette, then a screen of stripes) followed by `tail` bytes
  // of zeros, imploded into C:\NAME.
  Bytes put_picture(const char* name, std::size_t tail) {
    Bytes plain(kPicture + tail, 0);
    for (std::size_t i = 0; i < 768; ++i) plain[i] = static_cast<std::uint8_t>(i * 4);
    for (std::size_t i = 0; i < 64000; ++i)
      plain[768 + i] = static_cast<std::uint8_t>(i / 320 + i % 7);
    const Bytes packed = codec::implode(plain, codec::ImplodeMode::binary, 4096);
    std::ofstream(drive_c() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    plain.resize(kPicture);
    return plain;
  }
};

TEST_F(ImsBomb, DecodingStopsAfterThePaletteAndTheScreen) {
  host::bios::set_video_mode(0x13);
  const RP_STRUC screen{0xA000, 320, 200};
  for (std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{8} << 20}) {
    SCOPED_TRACE(tail);
    const Bytes plain = put_picture("BOMB.IMS", tail);
    std::uint8_t* palette = LOADIMS("BOMB.IMS", screen, WORKSEG);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(LOADIMS_DECODED, kPicture);
    EXPECT_EQ(std::memcmp(palette, plain.data(), 768), 0);
    EXPECT_EQ(std::memcmp(host::bios::segment_memory(0xA000), plain.data() + 768, 64000), 0);
  }
}

TEST_F(ImsBomb, AShortScreenIsDecodedToItsEnd) {
  host::bios::set_video_mode(0x13);
  const RP_STRUC screen{0xA000, 320, 200};
  Bytes plain(1000, 9);
  const Bytes packed = codec::implode(plain, codec::ImplodeMode::binary, 1024);
  std::ofstream(drive_c() / "SHORT.IMS", std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.data()),
             static_cast<std::streamsize>(packed.size()));
  ASSERT_NE(LOADIMS("SHORT.IMS", screen, WORKSEG), nullptr);
  EXPECT_EQ(LOADIMS_DECODED, plain.size());
}

}  // namespace
