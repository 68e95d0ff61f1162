// Find first / find next: wildcards, attributes, dot entries, short forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

TEST(DosWildcards, MatchTheDosWayOn83Names) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.TXT", "README.TXT", true},
      {"*.txt", "README.TXT", true},
      {"*.TX", "README.TXT", false},
      {"R?ADME.*", "README.TXT", true},
      {"R?ADME.*", "RADME.TXT", false},
      {"READ?.*", "READ.TXT", true},      // '?' also matches the end of a field
      {"RE*ME.TXT", "README.TXT", true},  // DOS ignores what follows '*' in a field
      {"RE*ME.TXT", "RENAME.TXT", true},  // ... so this matches too
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"???", "AB", true},
      {"VRPREFS.2*", "VRPREFS.286", true},
      {"VRPREFS.2*", "VRPREFS.386", false},
      {"*.$$$", "VRCE.$$$", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class DosFind : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    map_c();
  }
  std::vector<std::string> list(const std::string& pattern, std::uint8_t attr) {
    std::vector<std::string> r;
    dos::FindRecord rec;
    if (!dos::find_first(pattern, attr, rec)) {
      last_error_ = dos::last_error();
      return r;
    }
    do {
      EXPECT_LT(std::strlen(rec.name), sizeof rec.name);
      r.emplace_back(rec.name);
    } while (dos::find_next(rec));
    EXPECT_EQ(dos::last_error(), dos::kNoMoreFiles);
    std::sort(r.begin(), r.end());
    return r;
  }
  int last_error_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(DosFind, NormalFilesAlwaysDirectoriesOnRequest) {
  put("c/readme.txt", "12345");
  put("c/Setup.Exe", "");
  mkdir("c/game");
  EXPECT_EQ(list("*.*", 0), (Names{"README.TXT", "SETUP.EXE"}));
  EXPECT_EQ(list("*.*", dos::kAttrDirectory), (Names{"GAME", "README.TXT", "SETUP.EXE"}));
  EXPECT_EQ(list("*.TXT", 0), (Names{"README.TXT"}));
  dos::FindRecord r;
  ASSERT_TRUE(dos::find_first("readme.txt", 0, r));
  EXPECT_EQ(r.size, 5u);
  EXPECT_EQ(r.attr, dos::kAttrArchive);
  ASSERT_TRUE(dos::find_first("GAME", dos::kAttrDirectory, r));
  EXPECT_EQ(r.attr, dos::kAttrDirectory);
  EXPECT_EQ(r.size, 0u);
}

TEST_F(DosFind, SubdirectoriesListDotEntries) {
  put("c/game/data.bin", "");
  EXPECT_EQ(list("game\\*.*", dos::kAttrDirectory), (Names{".", "..", "DATA.BIN"}));
  EXPECT_EQ(list("game\\*.*", 0), (Names{"DATA.BIN"}));
  ASSERT_TRUE(dos::change_directory("game"));
  EXPECT_EQ(list("*.*", dos::kAttrDirectory), (Names{".", "..", "DATA.BIN"}));
}

TEST_F(DosFind, NoMatchAndBadDirectory) {
  put("c/a.txt", "");
  EXPECT_TRUE(list("*.DOC", 0).empty());
  EXPECT_EQ(last_error_, dos::kNoMoreFiles);
  EXPECT_TRUE(list("nodir\\*.*", 0).empty());
  EXPECT_EQ(last_error_, dos::kPathNotFound);
  EXPECT_TRUE(list("Q:\\*.*", 0).empty());
  EXPECT_EQ(last_error_, dos::kInvalidDrive);
  dos::FindRecord never_started;
  EXPECT_FALSE(dos::find_next(never_started));
}

TEST_F(DosFind, HostNamesThatAreNot83GetStableShortForms) {
  put("c/Long File Name.text", "");
  put("c/Long File Name 2.text", "");
  put("c/README.TXT", "");
  put("c/readme.txt", "");  // the same DOS name twice: the second gets a short form
  put("c/.hidden", "");
  put("c/" + std::string(200, 'x'), "");
  Names first = list("*.*", 0);
  EXPECT_EQ(first,
            (Names{"LONGFI~1.TEX", "LONGFI~2.TEX", "README.TXT", "README~1.TXT", "XXXXXX~1"}));
  EXPECT_EQ(list("*.*", 0), first);  // the same listing again
  // The short form names the file.
  std::string h;
  ASSERT_TRUE(dos::host_path("LONGFI~2.TEX", h));
  EXPECT_EQ(h, at("c/Long File Name.text"));
  ASSERT_TRUE(dos::host_path("README~1.TXT", h));
  EXPECT_EQ(h, at("c/readme.txt"));
}

TEST_F(DosFind, CaseVariantsResolveAsTheyAreListed) {
  put("c/readme.txt", "lower");
  put("c/Readme.txt", "mixed");
  EXPECT_EQ(list("*.*", 0), (Names{"README.TXT", "README~1.TXT"}));
  std::string h;
  ASSERT_TRUE(dos::host_path("readme.txt", h));
  EXPECT_EQ(h, at("c/Readme.txt"));  // sorts first, so it has the plain name
  ASSERT_TRUE(dos::host_path("README~1.TXT", h));
  EXPECT_EQ(h, at("c/readme.txt"));
}

// Every host name, looked up by the DOS name its listing gives it, is found
// again: names with '~' that are real names (the copier's temporaries among
// them) and made-up short forms alike, next to case variants of them.
TEST_F(DosFind, EveryListedNameResolvesToItsHostFile) {
  const std::vector<Names> sets = {
      {"~rv00001.tmp", "~Rv00001.TMP", "~RV00002.TMP"},
      {"a~b.txt", "A~B.TXT", "x~.dat", "X~.DAT"},
      {"Long File Name.text", "LONGFI~1.TEX", "longfi~1.tex"},
      {"ab~12.txt", "AB~12.TXT"},
      {"~1.txt", "~1.TXT", "_~1.TXT", "~"},
  };
  for (const Names& set : sets) {
    const std::string dir = "c/s" + std::to_string(&set - sets.data());
    for (const std::string& name : set) put(dir + "/" + name, name);
    for (const std::string& name : set) {
      const auto dos_path = dos::dos_path_of_host(at(dir + "/" + name));
      ASSERT_TRUE(dos_path.has_value()) << name;
      std::string h;
      ASSERT_TRUE(dos::host_path(*dos_path, h)) << name << " as " << *dos_path;
      EXPECT_EQ(h, at(dir + "/" + name)) << *dos_path;
    }
  }
}

TEST_F(DosFind, VolumeLabelOnlyWhenAskedForAlone) {
  ASSERT_TRUE(dos::configure_drives("A=" + at("disk1")));
  mkdir("disk1");
  put("disk1/f.txt", "");
  EXPECT_EQ(list("A:\\*.*", dos::kAttrVolume), (Names{"DISK1"}));
  EXPECT_EQ(list("A:\\*.*", dos::kAttrVolume | dos::kAttrDirectory), (Names{"F.TXT"}));
}

TEST_F(DosFind, HiddenFilesNeedTheirBit) {
  put("c/h.txt", "");
  put("c/n.txt", "");
  if (!dos::set_attributes("h.txt", dos::kAttrHidden))
    GTEST_SKIP() << "no extended attributes on this file system";
  EXPECT_EQ(list("*.*", 0), (Names{"N.TXT"}));
  EXPECT_EQ(list("*.*", dos::kAttrHidden), (Names{"H.TXT", "N.TXT"}));
}

}  // namespace
