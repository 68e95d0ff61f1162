// The tune maker: note lists into IMF register writes, and the mktune program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/tunes/notelist.h"

namespace {

const std::string kSetUp =
    "instrument tone 21 10 F4 55 00 21 00 F4 55 00 0A\n"
    "voice 0 tone\n";

struct Compiled {
  tunes::Tune tune;
  std::vector<tunes::ImfEntry> entries;
  std::uint32_t ticks = 0;
};

Compiled compile_ok(const std::string& text) {
  Compiled c;
  std::string error;
  EXPECT_TRUE(tunes::parse(text, c.tune, error)) << error;
  EXPECT_TRUE(tunes::compile(c.tune, c.entries, c.ticks, error)) << error;
  return c;
}

// Key-on (B0h write with bit 5) times, in ticks of 1/560 s, of channel 0.
std::vector<std::uint32_t> key_on_ticks(const std::vector<tunes::ImfEntry>& entries) {
  std::vector<std::uint32_t> out;
  std::uint32_t t = 0;
  for (const tunes::ImfEntry& e : entries) {
    if (e.reg == 0xB0 && (e.val & 0x20) != 0) out.push_back(t);
    t += e.delay;
  }
  return out;
}

TEST(MktuneNotes, FaultsAreReportedWithTheirLine) {
  struct Case {
    std::string text;
    const char* expect;
  };
  const Case cases[] = {
      {"tempo 10\n", "line 1: tempo"},
      {"tempo 120 130\n", "line 1: tempo"},
      {"\n\ninstrument x 00 00\n", "line 3: instrument takes"},
      {"instrument x 00 00 00 00 00 00 00 00 00 00 G0\n", "not a hex byte"},
      {kSetUp + "instrument tone 00 00 00 00 00 00 00 00 00 00 00\n",
       "line 3: instrument tone is defined twice"},
      {kSetUp + "voice 0 tone\n", "line 3: voice 0 is set up twice"},
      {"voice 9 tone\n", "voice takes"},
      {"voice 1 none\n", "no instrument none"},
      {"2: C4\n", "voice 2 has no instrument"},
      {kSetUp + "0: H4/4\n", "line 3: a note starts with A to G"},
      {kSetUp + "0: C8/4\n", "octave from 0 to 7"},
      {kSetUp + "0: Cb0\n", "outside C0 to B7"},
      {kSetUp + "0: B#7\n", "outside C0 to B7"},
      {kSetUp + "0: C4/5\n", "a length is /1"},
      {kSetUp + "0: C4/4..\n", "a length is /1"},
      {kSetUp + "0: C4/\n", "a length is /1"},
      {kSetUp + "0: C4-4\n", "a length is written /N"},
      {"title " + std::string(61, 'x') + "\n", "title is at most 60"},
      {"play it\n", "unknown statement \"play\""},
      {kSetUp + "0: C4 #D4 is a comment\n0: C#4 X4\n", "line 4: a note starts"},
  };
  for (const Case& c : cases) {
    tunes::Tune tune;
    std::string error;
    EXPECT_FALSE(tunes::parse(c.text, tune, error)) << c.text;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(MktuneNotes, LengthsFollowTheTempoWithoutDrift) {
  // At 120 a minute a quarter is 0.5 s: 280 ticks. Triplet eighths at 133
  // (1/12 whole = 350 * 32 / 133 ticks, 84.2) land on the rounded exact
  // times, not on sums of rounded lengths.
  Compiled a = compile_ok(kSetUp + "tempo 120\n0: C4/4 D4 E4/8. F4/16 G4/2 A4/1\n");
  EXPECT_EQ(key_on_ticks(a.entries), (std::vector<std::uint32_t>{0, 280, 560, 770, 840, 1400}));
  EXPECT_EQ(a.ticks, 1400u + 1120u);
  Compiled b = compile_ok(kSetUp + "tempo 133\n0: C4/12 C4 C4 C4 C4 C4 C4 C4 C4 C4 C4 C4 R/1\n");
  const std::vector<std::uint32_t> on = key_on_ticks(b.entries);
  ASSERT_EQ(on.size(), 12u);
  for (std::size_t i = 0; i < on.size(); ++i) {
    EXPECT_EQ(on[i], static_cast<std::uint32_t>(std::lround(i * 32 * 350.0 / 133))) << i;
  }
  EXPECT_EQ(b.ticks, static_cast<std::uint32_t>(std::lround(2 * 384 * 350.0 / 133)));
}

TEST(MktuneNotes, TheEntriesEndSoThatTheTuneStartsAgainOnTime) {
  Compiled c = compile_ok(kSetUp + "0: C4/4 R/2\n");
  ASSERT_GE(c.entries.size(), 3u);
  // Two closing writes one tick apart, the last one tick before the end.
  const auto n = c.entries.size();
  EXPECT_EQ(c.entries[n - 2].delay, 1);
  EXPECT_EQ(c.entries[n - 1].delay, 0);
  std::uint32_t to_last = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) to_last += c.entries[i].delay;
  EXPECT_EQ(to_last, c.ticks - 1);
  EXPECT_EQ(c.ticks, 840u);
  // A key-off for every key-on, before the next note.
  int on = 0, off = 0;
  for (const tunes::ImfEntry& e : c.entries) {
    if (e.reg == 0xB0) (e.val & 0x20) != 0 ? ++on : ++off;
  }
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 1);
}

TEST(MktuneNotes, WaitsAreCutIntoShortStepsAndVoicesGetTheirRegisters) {
  // A whole note at tempo 20 lasts 12 s: 6720 ticks, cut into waits of at
  // most 28 ticks (50 ms).
  std::string text = "instrument a 01 02 03 04 05 06 07 08 09 0A 0B\nvoice 4 a\ntempo 20\n4: C4/1";
  for (int i = 0; i < 10; ++i) text += " R/1";
  Compiled c = compile_ok(text + "\n");
  std::uint64_t total = 0;
  std::uint16_t longest = 0;
  for (const tunes::ImfEntry& e : c.entries) {
    total += e.delay;
    longest = std::max(longest, e.delay);
  }
  EXPECT_EQ(longest, 28);
  EXPECT_EQ(total + 1, c.ticks);
  EXPECT_EQ(c.ticks, 11u * 6720u);
  // Voice 4: operators 9 (modulator) and 12 (carrier), channel 4.
  auto value_of = [&](std::uint8_t reg) {
    for (const tunes::ImfEntry& e : c.entries)
      if (e.reg == reg) return static_cast<int>(e.val);
    return -1;
  };
  EXPECT_EQ(value_of(0x29), 0x01);
  EXPECT_EQ(value_of(0x2C), 0x06);
  EXPECT_EQ(value_of(0xE9), 0x05);
  EXPECT_EQ(value_of(0xEC), 0x0A);
  EXPECT_EQ(value_of(0xC4), 0x0B);
  EXPECT_EQ(value_of(0xA4) >= 0, true);
}

TEST(MktuneNotes, PitchesAreTheEqualTemperedOnes) {
  struct Case {
    int midi, fnum, block;
  };
  // fnum = Hz * 2^(20 - block) / 49716
  const Case cases[] = {{69, 580, 4}, {60, 345, 4}, {12, 345, 0}, {107, 651, 7}, {81, 580, 5}};
  for (const Case& c : cases) {
    int fnum = 0, block = 0;
    tunes::opl_pitch(c.midi, fnum, block);
    EXPECT_EQ(fnum, c.fnum) << c.midi;
    EXPECT_EQ(block, c.block) << c.midi;
  }
}

TEST(MktuneNotes, ATuneNeedsNotesAndAtMost5000) {
  tunes::Tune tune;
  std::string error;
  std::vector<tunes::ImfEntry> entries;
  std::uint32_t ticks = 0;
  ASSERT_TRUE(tunes::parse(kSetUp + "0: R/1\n", tune, error));
  EXPECT_FALSE(tunes::compile(tune, entries, ticks, error));
  EXPECT_NE(error.find("no notes"), std::string::npos);
  std::string many = kSetUp;
  for (int line = 0; line < 50; ++line) {
    many += "0:";
    for (int i = 0; i < 100; ++i) many += " C4/64";
    many += "\n";
  }
  ASSERT_TRUE(tunes::parse(many, tune, error)) << error;
  EXPECT_TRUE(tunes::compile(tune, entries, ticks, error)) << error;  // 5000 notes fit
  EXPECT_LE(entries.size(), 0xFFFFu / 4);
  EXPECT_FALSE(tunes::parse(many + "0: C4\n", tune, error));
  EXPECT_NE(error.find("more than 5000 notes"), std::string::npos) << error;
}

TEST(MktuneNotes, TheFileHasItsLengthWordAndFooter) {
  Compiled c = compile_ok("title Hi\nauthor Me\n" + kSetUp + "0: C4\n");
  const std::vector<std::uint8_t> file = tunes::imf_file(c.entries, c.tune);
  const std::size_t bytes = c.entries.size() * 4;
  ASSERT_GT(file.size(), bytes + 2);
  EXPECT_EQ(file[0] | file[1] << 8, static_cast<int>(bytes));
  const std::string footer(file.begin() + 2 + static_cast<long>(bytes), file.end());
  EXPECT_EQ(footer, std::string("\x1aHi\0Me\0made by mktune\0", 22));
}

class MktuneProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("mktune_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  int run(const std::string& args) {
    const std::string command = "'" KIT_BIN_DIR "/mktune' " + args + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }
  std::filesystem::path dir_;
};

TEST_F(MktuneProgram, WritesTheTuneAndRefusesBadInput) {
  std::ofstream(dir_ / "ok.txt") << kSetUp << "0: C4 E4 G4\n";
  std::ofstream(dir_ / "bad.txt") << kSetUp << "0: C9\n";
  const std::string d = "'" + dir_.string() + "/";
  EXPECT_EQ(run(d + "ok.txt' " + d + "TUNE0.IMF'"), 0);
  EXPECT_GT(std::filesystem::file_size(dir_ / "TUNE0.IMF"), 40u);
  EXPECT_EQ(run(d + "ok.txt' " + d + "tune1.imf'"), 0);
  EXPECT_EQ(run(d + "ok.txt' " + d + "TUNE2.DRO'"), 2);  // the extension tells the format
  EXPECT_EQ(run(d + "bad.txt' " + d + "TUNE3.IMF'"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TUNE3.IMF"));
  EXPECT_EQ(run(d + "missing.txt' " + d + "TUNE4.IMF'"), 1);
  EXPECT_EQ(run(d + "ok.txt'"), 2);
}

}  // namespace
