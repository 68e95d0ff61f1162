// DOS's name rules as pure functions: 8.3 names, cutting a given name to
// 8.3, short forms, device names, wildcard patterns and packed dates.
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

namespace names = host::dos::names;

TEST(DosNameRules, PlainNamesAndTheirDosForm) {
  struct Case {
    const char* host;
    const char* dos;  // "" when the name needs a short form
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"readme.txt", "README.TXT"},
      {"A", "A"},
      {"12345678.123", "12345678.123"},
      {"{a}~$&.!@#", "{A}~$&.!@#"},
      {"123456789.TXT", ""},  // name too long
      {"A.TEXT", ""},         // extension too long
      {"A.", ""},
      {".A", ""},
      {"A.B.C", ""},
      {"A B.TXT", ""},
      {"A+B.TXT", ""},
      {"a[1].txt", ""},
      {"\xe9t\xe9.txt", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(names::dos_name_of(c.host), c.dos);
    EXPECT_EQ(names::valid_83(c.host), std::string(c.dos) != "");
  }
}

TEST(DosNameRules, GivenNamesAreCutTo83AndUpperCased) {
  struct Case {
    const char* given;
    bool wildcards;
    bool ok;
    const char* out;
  } cases[] = {
      {"longfilename.text", false, true, "LONGFILE.TEX"},
      {"game", false, true, "GAME"},
      {"*.txt", true, true, "*.TXT"},
      {"*.txt", false, false, ""},
      {"a?c", true, true, "A?C"},
      {".txt", false, false, ""},
      {"a.b.c", false, false, ""},
      {"a:b", false, false, ""},
      {"a\x1b", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string out;
    ASSERT_EQ(names::normalize_component(c.given, c.wildcards, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(DosNameRules, ShortForms) {
  EXPECT_EQ(names::short_form("Long name.text", 1), "LONGNA~1.TEX");
  EXPECT_EQ(names::short_form("Long name.text", 12), "LONGN~12.TEX");
  EXPECT_EQ(names::short_form("no extension at all", 3), "NOEXTE~3");
  EXPECT_EQ(names::short_form("+++.txt", 1), "_~1.TXT");  // nothing DOS allows in the name
  EXPECT_EQ(names::short_form(".profile", 1), "PROFIL~1");
  for (const char* s : {"LONGNA~1.TEX", "A~12", "_~1.TXT"})
    EXPECT_TRUE(names::could_be_short_form(s)) << s;
  for (const char* s : {"~RV00001.TMP", "A~", "A~B.TXT", "README.TXT"})
    EXPECT_FALSE(names::could_be_short_form(s)) << s;
}

TEST(DosNameRules, DeviceNamesHoldWithAnyExtensionAndCase) {
  struct Case {
    const char* name;
    names::Device device;
  } cases[] = {
      {"NUL", names::Device::kNul},    {"nul.txt", names::Device::kNul},
      {"CON", names::Device::kCon},    {"con.bat", names::Device::kCon},
      {"Con", names::Device::kCon},    {"AUX", names::Device::kPort},
      {"prn.x", names::Device::kPort}, {"COM1", names::Device::kPort},
      {"COM4", names::Device::kPort},  {"LPT3", names::Device::kPort},
      {"COM5", names::Device::kNone},  {"LPT4", names::Device::kNone},
      {"COM0", names::Device::kNone},  {"CONFIG.SYS", names::Device::kNone},
      {"NULL", names::Device::kNone},  {"", names::Device::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names::device_of(c.name), c.device);
  }
}

TEST(DosNameRules, WildcardsMatchByField) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "GAME", true},
      {"*", "GAME", true},
      {"*", "README.TXT", false},
      {"*.TXT", "readme.txt", true},
      {"R*.T?T", "README.TXT", true},
      {"?????.TXT", "READ.TXT", true},  // '?' matches the padding too
      {"?.TXT", "AB.TXT", false},
      {"~RV*.TMP", "~RV00001.TMP", true},
      {"A*B.TXT", "AXXB.TXT", true},  // '*' fills the whole field: B is never looked at
      {"GAME.", "GAME", true},
      {"GAME", "GAME.EXE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
    EXPECT_EQ(names::wildcard_match(c.pattern, c.name), c.match);
  }
  char fcb[11];
  names::to_fcb("ab*.c", fcb);
  EXPECT_EQ(std::string(fcb, 11), "AB??????C  ");
  names::to_fcb("..", fcb);
  EXPECT_EQ(std::string(fcb, 11), "..         ");
}

TEST(DosNameRules, DatesPackWithinDosRange) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint16_t date, time;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0, (0 << 9) | (1 << 5) | 1, 0},
      {1995, 6, 15, 13, 45, 31, (15 << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15},
      {2107, 12, 31, 23, 59, 58, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {1979, 12, 31, 23, 59, 59, (0 << 9) | (1 << 5) | 1, 0},  // before: 1980
      {2150, 3, 1, 10, 0, 0, (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},  // after: the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    const names::Stamp s = names::pack(tm);
    EXPECT_EQ(s.date, c.date);
    EXPECT_EQ(s.time, c.time);
  }
  const std::tm back =
      names::unpack(names::Stamp{(13 << 11) | (45 << 5) | 15, (15 << 9) | (6 << 5) | 15});
  EXPECT_EQ(back.tm_year, 95);
  EXPECT_EQ(back.tm_mon, 5);
  EXPECT_EQ(back.tm_mday, 15);
  EXPECT_EQ(back.tm_hour, 13);
  EXPECT_EQ(back.tm_min, 45);
  EXPECT_EQ(back.tm_sec, 30);
}

TEST(DosNameRules, EntryBytesDosNeverWrites) {
  for (unsigned c = 0; c < 0x20; ++c)
    EXPECT_TRUE(names::forbidden_in_entry(static_cast<unsigned char>(c))) << c;
  for (char c : std::string("\"*+,/:;<=>?[\\]|"))
    EXPECT_TRUE(names::forbidden_in_entry(static_cast<unsigned char>(c))) << c;
  for (char c : std::string("AZ09 !#$%&'()-@^_`{}~."))
    EXPECT_FALSE(names::forbidden_in_entry(static_cast<unsigned char>(c))) << c;
  EXPECT_FALSE(names::forbidden_in_entry(0xE5));
  EXPECT_FALSE(names::forbidden_in_entry(0x80));
}

}  // namespace
