// The two kinds of disk answer alike: a folder and a FAT image written from
// the same files by the kit's own floppy writer give the same answers to the
// same DOS calls. Handles that share one open file (duplicated handles)
// share its position.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_names.h"
#include "tests/host/dos_fixture.h"
#include "tools/common/fat_floppy.h"

namespace {

namespace dos = host::dos;
using dos_test::DosWorld;

std::string error_text() {
  return "error " + std::to_string(dos::last_error());
}

// The whole content of a file, or the error.
std::string read_all(const std::string& path) {
  dos::Handle h = -1;
  if (!dos::open(path, dos::Access::kRead, h)) return error_text();
  std::string out;
  char buf[700];
  std::size_t got = 0;
  while (dos::read(h, buf, sizeof buf, got) && got > 0) out.append(buf, got);
  dos::close(h);
  return out;
}

// What find first / find next list: "NAME size attr;" for each entry.
std::string found(const std::string& pattern, std::uint8_t attributes) {
  dos::FindRecord rec;
  if (!dos::find_first(pattern, attributes, rec)) return error_text();
  std::string out;
  do {
    char line[40];
    std::snprintf(line, sizeof line, "%s %u %02X;", rec.name, static_cast<unsigned>(rec.size),
                  rec.attr);
    out += line;
  } while (dos::find_next(rec));
  return out;
}

class DosDisks : public DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    big_.clear();
    for (int i = 0; i < 3000; ++i) big_ += static_cast<char>('a' + i % 26);
    put("disk1/README.TXT", "hello\r\n");
    put("disk1/BIG.DAT", big_);
    put("disk1/EMPTY", "");
    std::vector<fat_floppy::File> files;
    // In the order the folder lists them (the sorted host names).
    for (const char* name : {"BIG.DAT", "EMPTY", "README.TXT"})
      files.push_back({name, at(std::string("disk1/") + name)});
    std::string why;
    ASSERT_TRUE(fat_floppy::write_image(*fat_floppy::format_of_size(fat_floppy::kDefaultImageBytes),
                                        "DISK1", files, at("disk1.img"), why))
        << why;
    // A: the folder, B: the image made from it.
    ASSERT_TRUE(dos::configure_drives("A=" + at("disk1") + ";B=" + at("disk1.img")));
  }

  std::string big_;
};

TEST_F(DosDisks, AFolderAndItsImageAnswerAlike) {
  struct stat st {};
  ASSERT_EQ(::stat(at("disk1/BIG.DAT").c_str(), &st), 0);
  const auto stamp = dos::names::stamp_of(st.st_mtime);
  const std::string big_stamp = std::to_string(stamp.time) + " " + std::to_string(stamp.date);
  struct Case {
    const char* what;
    std::function<std::string(const std::string& drive)> call;
    std::string expected;
  } cases[] = {
      {"read a file", [](const std::string& d) { return read_all(d + "README.TXT"); }, "hello\r\n"},
      {"read a file of several clusters in odd pieces",
       [](const std::string& d) { return read_all(d + "big.dat"); }, big_},
      {"read an empty file", [](const std::string& d) { return read_all(d + "EMPTY"); }, ""},
      {"a missing file", [](const std::string& d) { return read_all(d + "NONE.TXT"); }, "error 2"},
      {"a missing directory", [](const std::string& d) { return read_all(d + "NO\\README.TXT"); },
       "error 3"},
      {"a file as directory", [](const std::string& d) { return read_all(d + "README.TXT\\X"); },
       "error 3"},
      {"the root as file", [](const std::string& d) { return read_all(d + "\\"); }, "error 5"},
      {"size, a seek from the end and the rest",
       [](const std::string& d) {
         dos::Handle h = -1;
         if (!dos::open(d + "BIG.DAT", dos::Access::kRead, h)) return error_text();
         std::uint32_t size = 0;
         std::uint32_t pos = 0;
         char buf[16] = {};
         std::size_t got = 0;
         const bool ok = dos::file_size(h, size) && dos::seek(h, -5, dos::SeekOrigin::kEnd, pos) &&
                         dos::read(h, buf, sizeof buf, got);
         const bool before_start = dos::seek(h, -1, dos::SeekOrigin::kStart, pos);
         dos::close(h);
         if (!ok) return error_text();
         return std::to_string(size) + " " + std::to_string(pos) + " " + std::string(buf, got) +
                (before_start ? " sought before the start" : "");
       },
       "3000 2995 " + big_.substr(2995)},
      {"the file's time",
       [](const std::string& d) {
         dos::Handle h = -1;
         std::uint16_t t = 0;
         std::uint16_t dt = 0;
         if (!dos::open(d + "BIG.DAT", dos::Access::kRead, h)) return error_text();
         const bool ok = dos::file_time(h, t, dt);
         dos::close(h);
         return ok ? std::to_string(t) + " " + std::to_string(dt) : error_text();
       },
       big_stamp},
      {"attributes",
       [](const std::string& d) {
         std::uint8_t a = 0;
         std::uint8_t root = 0;
         if (!dos::get_attributes(d + "README.TXT", a) || !dos::get_attributes(d + "\\", root))
           return error_text();
         return std::to_string(a) + " " + std::to_string(root);
       },
       "32 16"},
      {"list everything", [](const std::string& d) { return found(d + "*.*", 0); },
       "BIG.DAT 3000 20;EMPTY 0 20;README.TXT 7 20;"},
      {"list a pattern", [](const std::string& d) { return found(d + "?IG.*", 0); },
       "BIG.DAT 3000 20;"},
      {"names without extension", [](const std::string& d) { return found(d + "*", 0); },
       "EMPTY 0 20;"},
      {"no match", [](const std::string& d) { return found(d + "*.EXE", 0); }, "error 18"},
      {"list a missing directory", [](const std::string& d) { return found(d + "NO\\*.*", 0); },
       "error 3"},
      {"the volume label", [](const std::string& d) { return found(d + "*.*", dos::kAttrVolume); },
       "DISK1 0 08;"},
      {"change into a file",
       [](const std::string& d) {
         return dos::change_directory(d + "README.TXT") ? "changed" : error_text();
       },
       "error 3"},
      {"program lookup finds nothing to run",
       [](const std::string& d) {
         std::string host;
         return dos::find_program(d + "README", host) ? host : error_text();
       },
       "error 2"},
  };
  for (const char* drive : {"A:", "B:"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(drive) + " " + c.what);
      EXPECT_EQ(c.call(drive), c.expected);
    }
  }
}

TEST_F(DosDisks, DuplicatedHandlesShareOneOpenFile) {
  for (const char* drive : {"A:", "B:"}) {
    SCOPED_TRACE(drive);
    dos::Handle h = -1;
    dos::Handle copy = -1;
    ASSERT_TRUE(dos::open(std::string(drive) + "BIG.DAT", dos::Access::kRead, h));
    ASSERT_TRUE(dos::duplicate_handle(h, copy));
    EXPECT_NE(copy, h);
    char buf[4] = {};
    std::size_t got = 0;
    ASSERT_TRUE(dos::read(h, buf, 2, got));
    // The copy goes on where the original stopped: one position.
    ASSERT_TRUE(dos::read(copy, buf, 2, got));
    EXPECT_EQ(std::string(buf, got), "cd");
    // Closing one handle leaves the file open behind the other.
    ASSERT_TRUE(dos::close(h));
    ASSERT_TRUE(dos::read(copy, buf, 2, got));
    EXPECT_EQ(std::string(buf, got), "ef");
    std::size_t none = 0;
    EXPECT_FALSE(dos::read(h, buf, 2, none));
    EXPECT_EQ(dos::last_error(), dos::kInvalidHandle);
    ASSERT_TRUE(dos::close(copy));
    EXPECT_FALSE(dos::duplicate_handle(copy, h));
    EXPECT_EQ(dos::last_error(), dos::kInvalidHandle);
  }
}

TEST_F(DosDisks, ForcedDuplicateReplacesWhatTheHandleHeld) {
  dos::Handle readme = -1;
  dos::Handle big = -1;
  ASSERT_TRUE(dos::open("A:README.TXT", dos::Access::kRead, readme));
  ASSERT_TRUE(dos::open("B:BIG.DAT", dos::Access::kRead, big));
  ASSERT_TRUE(dos::force_duplicate_handle(big, readme));
  char buf[3] = {};
  std::size_t got = 0;
  ASSERT_TRUE(dos::read(readme, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "abc");
  std::uint32_t pos = 0;
  ASSERT_TRUE(dos::seek(big, 0, dos::SeekOrigin::kCurrent, pos));
  EXPECT_EQ(pos, 3u);
  // Standard output made a file: what is written to handle 1 lands there,
  // and closing handle 1 gives it the console back.
  dos::Handle out = -1;
  ASSERT_TRUE(dos::create("A:OUT.TXT", 0, out));
  ASSERT_TRUE(dos::force_duplicate_handle(out, dos::kStdOut));
  ASSERT_TRUE(dos::write(dos::kStdOut, "redirected", 10, got));
  ASSERT_TRUE(dos::close(out));
  ASSERT_TRUE(dos::close(dos::kStdOut));
  EXPECT_EQ(get("disk1/OUT.TXT"), "redirected");
  static std::string console;
  console.clear();
  dos::set_console_output_hook([](std::uint8_t c) { console += static_cast<char>(c); });
  ASSERT_TRUE(dos::write(dos::kStdOut, "back", 4, got));
  EXPECT_EQ(console, "back");
  EXPECT_EQ(get("disk1/OUT.TXT"), "redirected");
}

}  // namespace
