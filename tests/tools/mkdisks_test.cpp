// The disk-set builder mkdisks run as a program on small trees, and the
// split of the data over the disks as a function.
#include <gtest/gtest.h>

#include "codec/explode.h"
#include "tests/tools/disk_set_fixture.h"
#include "tools/diskset/diskset.h"

namespace {

TEST(DiskLayout, StreamsRunOnAcrossDisks) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::uint64_t first_room;
    std::uint64_t disk_size;
    std::vector<diskset::Placement> places;
    std::vector<std::uint64_t> disk_bytes;
  };
  const Case cases[] = {
      {"all on disk 1", {10, 20}, 100, 100, {{1, 0}, {1, 10}}, {30}},
      {"one spans two disks", {60, 60}, 100, 100, {{1, 0}, {1, 60}}, {100, 20}},
      {"one spans three", {250}, 50, 100, {{1, 0}}, {50, 100, 100}},
      {"a full disk moves the next file on", {100, 5}, 100, 100, {{1, 0}, {2, 0}}, {100, 5}},
      {"an empty file stays where the data ends",
       {100, 0, 5},
       100,
       100,
       {{1, 0}, {1, 100}, {2, 0}},
       {100, 5}},
      {"no room on disk 1", {5}, 0, 100, {{2, 0}}, {0, 5}},
      {"nothing at all", {}, 40, 100, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diskset::Layout layout;
    std::string why;
    ASSERT_TRUE(diskset::plan_layout(c.sizes, c.first_room, c.disk_size, layout, why)) << why;
    ASSERT_EQ(layout.places.size(), c.places.size());
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(layout.places[i].disk, c.places[i].disk) << i;
      EXPECT_EQ(layout.places[i].offset, c.places[i].offset) << i;
    }
    EXPECT_EQ(layout.disk_bytes, c.disk_bytes);
  }
}

TEST(DiskLayout, AlignedStreamsStartOnAPageOfTheirDataFile) {
  constexpr std::uint64_t kPage = diskset::kStreamAlignment;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::vector<bool> aligned;
    std::uint64_t disk_size;
    std::vector<diskset::Placement> places;
    std::vector<std::uint64_t> disk_bytes;
  };
  const Case cases[] = {
      {"padded after a small file",
       {10, 5000},
       {false, true},
       3 * kPage,
       {{1, 0}, {1, kPage}},
       {kPage + 5000}},
      {"already on a page",
       {kPage, 10},
       {true, true},
       3 * kPage,
       {{1, 0}, {1, kPage}},
       {kPage + 10}},
      {"unmarked streams stay contiguous",
       {10, 20},
       {false, false},
       3 * kPage,
       {{1, 0}, {1, 10}},
       {30}},
      {"padding that would fill the disk moves the stream on",
       {2 * kPage + 1, 100},
       {false, true},
       3 * kPage,
       {{1, 0}, {2, 0}},
       {2 * kPage + 1, 100}},
      {"padding that leaves room stays, the stream runs on",
       {1, 3 * kPage},
       {false, true},
       2 * kPage,
       {{1, 0}, {1, kPage}},
       {2 * kPage, 2 * kPage}},
      {"an empty stream takes no padding",
       {10, 0, 20},
       {false, true, false},
       3 * kPage,
       {{1, 0}, {1, 10}, {1, 10}},
       {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diskset::Layout layout;
    std::string why;
    ASSERT_TRUE(diskset::plan_layout(c.sizes, c.disk_size, c.disk_size, layout, why, c.aligned))
        << why;
    ASSERT_EQ(layout.places.size(), c.places.size());
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(layout.places[i].disk, c.places[i].disk) << i;
      EXPECT_EQ(layout.places[i].offset, c.places[i].offset) << i;
    }
    EXPECT_EQ(layout.disk_bytes, c.disk_bytes);
  }
}

TEST(DiskLayout, RefusesWhatDoesNotFit) {
  diskset::Layout layout;
  std::string why;
  EXPECT_FALSE(diskset::plan_layout({10}, 0, 0, layout, why));
  EXPECT_FALSE(diskset::plan_layout({10}, 200, 100, layout, why));
  EXPECT_FALSE(diskset::plan_layout({1000}, 1, 1, layout, why)) << "more than 999 disks";
  EXPECT_NE(why.find("999"), std::string::npos);
  EXPECT_TRUE(diskset::plan_layout({998}, 1, 1, layout, why)) << why;
  EXPECT_EQ(layout.disk_bytes.size(), 998u);
}

class MkdisksTest : public DiskSetTest {
 protected:
  std::vector<TreeFile> tree() {
    return {
        {"README.TXT", text_bytes(2000, 1), local_time(1995, 5, 5, 5, 5, 4)},
        {"readme.now", text_bytes(500, 2), local_time(1995, 5, 5, 5, 5, 5)},
        {"vr.exe", random_bytes(30000, 3), local_time(1996, 7, 8, 9, 10, 11)},
        {"Data/Track1.txt", text_bytes(40000, 4), local_time(1997, 1, 1, 0, 0, 0)},
        {"DATA/CARS/CAR01.DAT", random_bytes(12000, 5), local_time(1998, 2, 3, 4, 5, 6)},
        {"SOUND/ROLAND.DRV", random_bytes(900, 6), local_time(1993, 1, 1, 1, 1, 1)},
        {"EMPTY", {}, local_time(1990, 1, 1, 0, 0, 0)},
    };
  }

  diskset::Index index(const std::string& out = "out") {
    diskset::Index r;
    std::string why;
    EXPECT_TRUE(diskset::parse_index(read_file(disks(out)[0] + "/" + kIndexFileName), r, why))
        << why;
    return r;
  }

  // Each file read back from the data files the way the index places it.
  void expect_data_matches(const std::vector<TreeFile>& files, const std::string& out = "out") {
    std::vector<std::uint64_t> starts;
    Bytes all;
    int d = 1;
    for (const std::string& disk : disks(out)) {
      starts.push_back(all.size());
      const Bytes data = read_file(disk + "/" + diskset::data_file_name(d++));
      all.insert(all.end(), data.begin(), data.end());
    }
    std::map<std::string, const TreeFile*> by_path;
    for (const TreeFile& f : files) by_path[diskset::upper(f.path)] = &f;
    for (const diskset::Entry& e : index(out).entries) {
      std::string host = e.path;
      std::replace(host.begin(), host.end(), '\\', '/');
      ASSERT_TRUE(by_path.count(host)) << e.path;
      const IndexRecord& r = e.record;
      ASSERT_LE(static_cast<std::size_t>(r.first_disk_number), starts.size()) << e.path;
      const std::uint64_t at = starts[static_cast<std::size_t>(r.first_disk_number - 1)] +
                               static_cast<std::uint64_t>(r.first_disk_offset);
      ASSERT_LE(at + static_cast<std::uint64_t>(r.size), all.size()) << e.path;
      const Bytes stream(
          all.begin() + static_cast<std::ptrdiff_t>(at),
          all.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::uint64_t>(r.size)));
      Bytes content = stream;
      if (r.compression == diskset::kImploded) {
        ASSERT_TRUE(codec::explode(stream, content).ok()) << e.path;
      }
      EXPECT_TRUE(content == by_path[host]->bytes) << e.path;
      EXPECT_EQ(static_cast<std::size_t>(r.decompress_size), by_path[host]->bytes.size()) << e.path;
    }
  }
};

TEST_F(MkdisksTest, NoDiskHoldsMoreThanItsSize) {
  write_tree(tree());
  // Disk 1's READMEs and index: 2,500 bytes of READMEs, 7 records. The
  // programs beside them do not count.
  const std::uint64_t fixed = kIndexHeaderSize + 7 * kIndexRecordSize + 2000 + 500;
  const std::set<std::string> programs = {"INSTALL.EXE", "RIVERER.EXE", "UPDATE.EXE"};
  struct Case {
    std::uint64_t size;
    bool compress;
  };
  const Case cases[] = {
      {fixed, false}, {fixed + 1, false}, {fixed + 1, true}, {9000, false},
      {9000, true},   {25000, false},     {200000, false},   {diskset::kDefaultDiskSize, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.compress ? " compressed" : ""));
    ASSERT_EQ(
        make_disks("--disk-size " + std::to_string(c.size) + (c.compress ? " --compress" : "")), 0)
        << stderr_;
    const std::vector<std::string> set = disks();
    ASSERT_FALSE(set.empty());
    for (std::size_t d = 0; d < set.size(); ++d) {
      std::uint64_t used = 0;
      std::set<std::string> names;
      for (const auto& [name, p] : files_below(set[d])) {
        if (programs.count(name) == 0) used += std::filesystem::file_size(p);
        names.insert(name);
      }
      EXPECT_LE(used, c.size) << "disk " << d + 1;
      if (d + 1 < set.size()) {
        EXPECT_EQ(used, c.size) << "disk " << d + 1 << " is filled before the next";
      }
      const std::string data = diskset::data_file_name(static_cast<int>(d + 1));
      const std::set<std::string> want =
          d == 0 ? std::set<std::string>{"INSTALL.EXE", "README.NOW",  "README.TXT", "REDURID.IDX",
                                         data,          "RIVERER.EXE", "UPDATE.EXE"}
                 : std::set<std::string>{data};
      EXPECT_EQ(names, want) << "disk " << d + 1;
    }
    EXPECT_EQ(read_file(set[0] + "/RIVERER.EXE"), read_file(path("prog/riverer")));
    EXPECT_EQ(read_file(set[0] + "/README.NOW"), tree()[1].bytes);
    expect_data_matches(tree());
  }
}

TEST_F(MkdisksTest, IndexRecordsNamesSizesTimesAndCompression) {
  write_tree(tree());
  std::ofstream(path("sizes.txt"))
      << "SOUND/ROLAND.DRV 1\r\n\n# comment\n  data/track1.TXT\t12 \nvr.exe 3\n";
  ASSERT_EQ(make_disks("--compress --name RACER --sizes " + path("sizes.txt")), 0) << stderr_;
  const diskset::Index idx = index();
  EXPECT_STREQ(idx.header.name, "RACER");
  struct Want {
    const char* path;
    const char* target;
    int compression;
  };
  const Want want[] = {
      {"DATA\\CARS\\CAR01.DAT", "123;DATA\\CARS", 0},
      {"DATA\\TRACK1.TXT", "12;DATA", 1},
      {"EMPTY", "123;", 0},
      {"README.NOW", "123;", 1},
      {"README.TXT", "123;", 1},
      {"SOUND\\ROLAND.DRV", "1;SOUND", 0},
      {"VR.EXE", "3;", 0},
  };
  ASSERT_EQ(idx.entries.size(), std::size(want));
  const std::vector<TreeFile> files = tree();
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const IndexRecord& r = idx.entries[i].record;
    EXPECT_EQ(idx.entries[i].path, want[i].path);
    EXPECT_STREQ(r.target, want[i].target) << want[i].path;
    EXPECT_EQ(r.compression, want[i].compression) << want[i].path;
  }
  // DOS stamps of the source times (two-second steps, local time).
  for (const TreeFile& f : files) {
    std::string dos = diskset::upper(f.path);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    const auto e = std::find_if(idx.entries.begin(), idx.entries.end(),
                                [&](const diskset::Entry& x) { return x.path == dos; });
    ASSERT_NE(e, idx.entries.end()) << dos;
    std::tm tm{};
    ::localtime_r(&f.mtime, &tm);
    EXPECT_EQ(e->record.date_stamp, ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)
        << dos;
    EXPECT_EQ(e->record.time_stamp, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)) << dos;
  }
  expect_data_matches(files);
}

// A large stored file starts on a page of its data file, the gap before it
// zero; an imploded one, and any file on a floppy image, is not padded.
TEST_F(MkdisksTest, LargeStoredFilesStartOnAPage) {
  const std::vector<TreeFile> files = {
      {"A.TXT", text_bytes(1000, 1), local_time(1995, 5, 5, 5, 5, 4)},
      {"B.DAT", random_bytes(70000, 2), local_time(1995, 5, 5, 5, 5, 4)},
      {"C.DAT", random_bytes(100, 3), local_time(1995, 5, 5, 5, 5, 4)},
      {"D.DAT", random_bytes(80000, 4), local_time(1995, 5, 5, 5, 5, 4)},
  };
  write_tree(files);
  ASSERT_EQ(make_disks("--disk-size 400000"), 0) << stderr_;
  const diskset::Index idx = index();
  const Bytes data = read_file(disks()[0] + "/" + diskset::data_file_name(1));
  std::uint64_t end = 0;  // where the data of the previous file ended
  for (const diskset::Entry& e : idx.entries) {
    const auto offset = static_cast<std::uint64_t>(e.record.first_disk_offset);
    const bool large = e.record.size >= 64 * 1024;
    EXPECT_EQ(offset % diskset::kStreamAlignment == 0 || !large, true) << e.path;
    EXPECT_EQ(offset == end, !large || end % diskset::kStreamAlignment == 0) << e.path;
    for (std::uint64_t at = end; at < offset; ++at)
      ASSERT_EQ(data.at(at), 0) << e.path << " " << at;
    end = offset + static_cast<std::uint64_t>(e.record.size);
  }
  expect_data_matches(files);
}

TEST_F(MkdisksTest, SameInputSameOutput) {
  write_tree(tree());
  std::ofstream(path("sizes.txt")) << "VR.EXE 2\n";
  const std::string options =
      "--compress --disk-size 15000 --sizes " + path("sizes.txt") + " --name SET";
  ASSERT_EQ(make_disks(options, "one"), 0) << stderr_;
  ASSERT_EQ(make_disks(options, "two"), 0) << stderr_;
  const auto one = files_below(dir_ / "one");
  const auto two = files_below(dir_ / "two");
  ASSERT_EQ(one.size(), two.size());
  ASSERT_GT(one.size(), 8u);
  for (const auto& [name, p] : one) {
    ASSERT_TRUE(two.count(name)) << name;
    EXPECT_TRUE(read_file(p.string()) == read_file(two.at(name).string())) << name;
  }
}

TEST_F(MkdisksTest, ReplacesAnEarlierSet) {
  write_tree(tree());
  ASSERT_EQ(make_disks("--disk-size 9000"), 0) << stderr_;
  const std::size_t many = disks().size();
  ASSERT_GT(many, 3u);
  std::ofstream(dir_ / "out" / "DISK1" / "OLD.TXT") << "old";
  ASSERT_EQ(make_disks("--disk-size 60000"), 0) << stderr_;
  EXPECT_LT(disks().size(), many);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "DISK1" / "OLD.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / ("DISK" + std::to_string(many))));
  expect_data_matches(tree());
}

TEST_F(MkdisksTest, DiskOneMayHaveASizeOfItsOwn) {
  write_tree(tree());
  ASSERT_EQ(make_disks("--disk-size 60000 --first-disk-size 9000"), 0) << stderr_;
  ASSERT_GE(disks().size(), 2u);
  // What disk 1 holds, its programs aside, stays within its own size.
  std::uintmax_t disk1 = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out" / "DISK1")) {
    if (entry.path().extension() != ".EXE") disk1 += entry.file_size();
  }
  EXPECT_LE(disk1, 9000u);
  EXPECT_GT(disk1, 4000u);
  expect_data_matches(tree());
  EXPECT_NE(make_disks("--images --first-disk-size 9000"), 0);
  EXPECT_NE(stderr_.find("--first-disk-size is for folder sets"), std::string::npos) << stderr_;
}

TEST_F(MkdisksTest, RefusesNamesThatAreNotDosNames) {
  const char* const bad[] = {"LONGFILENAME.TXT",  "A.B.C",   "x y.txt",           "name.toolong",
                             "longdirname/A.TXT", ".hidden", "DATA/~RV00001.TMP", "A+B.TXT"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir_ / "src");
    write_tree({{"GOOD.TXT", text_bytes(10, 1), 0}, {name, text_bytes(10, 2), 0}});
    EXPECT_NE(make_disks(""), 0);
    EXPECT_NE(stderr_.find("mkdisks: "), std::string::npos) << stderr_;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "DISK1"));
  }
}

TEST_F(MkdisksTest, RefusesTwoFilesOfOneDosName) {
  write_tree({{"data/a.txt", text_bytes(10, 1), 0}, {"DATA/A.TXT", text_bytes(10, 2), 0}});
  EXPECT_NE(make_disks(""), 0);
  EXPECT_NE(stderr_.find("same DOS name"), std::string::npos) << stderr_;
}

TEST_F(MkdisksTest, RefusesBadSizesFiles) {
  write_tree(tree());
  const char* const bad[] = {"NOSUCH.TXT 1\n",       "VR.EXE 4\n", "VR.EXE\n",
                             "VR.EXE 1\nvr.exe 2\n", "VR.EXE 0\n", "VR.EXE 1x\n"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::ofstream(path("sizes.txt"), std::ios::trunc) << text;
    EXPECT_NE(make_disks("--sizes " + path("sizes.txt")), 0);
    EXPECT_NE(stderr_.find("sizes.txt"), std::string::npos) << stderr_;
  }
}

TEST_F(MkdisksTest, RefusesADisk1TooSmallForItsPrograms) {
  write_tree(tree());
  EXPECT_NE(make_disks("--disk-size 1000"), 0);
  EXPECT_NE(stderr_.find("disk 1 (1000 bytes) cannot hold"), std::string::npos) << stderr_;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "DISK1"));
}

// The programs stand for DOS programs of a few tens of kilobytes: however
// large this machine's are, they go on disk 1 beside its share of the data.
TEST_F(MkdisksTest, TheProgramsDoNotCountAgainstDisk1) {
  write_tree(tree());
  const std::string big(3 * 1000 * 1000, 'p');
  for (const char* p : {"riverer", "install", "update"}) std::ofstream(dir_ / "prog" / p) << big;
  ASSERT_EQ(make_disks("--disk-size 20000"), 0) << stderr_;
  const std::vector<std::string> set = disks();
  ASSERT_FALSE(set.empty());
  EXPECT_EQ(std::filesystem::file_size(set[0] + "/INSTALL.EXE"), big.size());
  EXPECT_GT(std::filesystem::file_size(set[0] + "/" + diskset::data_file_name(1)), 0u);
  expect_data_matches(tree());
}

// Whatever in the source cannot be looked at ends the run with a line of
// its own, not an uncaught error.
TEST_F(MkdisksTest, ASourceFileThatCannotBeReadEndsWithAMessage) {
  write_tree(tree());
  std::filesystem::create_symlink("LOOP.DAT", dir_ / "src" / "LOOP.DAT");  // a link to itself
  EXPECT_EQ(make_disks(""), 1);
  EXPECT_EQ(stderr_.rfind("mkdisks: ", 0), 0u) << stderr_;
  EXPECT_NE(stderr_.find("LOOP.DAT"), std::string::npos) << stderr_;
}

TEST_F(MkdisksTest, NeedsTheProgramsItPutsOnDisk1) {
  write_tree(tree());
  std::filesystem::remove(dir_ / "prog" / "update");
  EXPECT_NE(make_disks(""), 0);
  EXPECT_NE(stderr_.find("UPDATE.EXE"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("--programs"), std::string::npos) << stderr_;
}

}  // namespace
