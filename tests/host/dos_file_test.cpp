// File handles, attributes, times, delete/rename and the text-mode stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;

namespace {

class DosFiles : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    map_c();
  }
  std::string read_all(dos::Handle h) {
    std::string r;
    char buf[7];  // small, to cross buffer boundaries
    std::size_t got = 0;
    while (dos::read(h, buf, sizeof buf, got) && got > 0) r.append(buf, got);
    return r;
  }
};

TEST_F(DosFiles, CreateWriteSeekReadClose) {
  dos::Handle h = -1;
  ASSERT_TRUE(dos::create("new.dat", 0, h));
  EXPECT_GE(h, 5);
  std::size_t done = 0;
  ASSERT_TRUE(dos::write(h, "hello world", 11, done));
  EXPECT_EQ(done, 11u);
  std::uint32_t pos = 0;
  ASSERT_TRUE(dos::seek(h, 6, dos::SeekOrigin::kStart, pos));
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(read_all(h), "world");
  ASSERT_TRUE(dos::seek(h, -5, dos::SeekOrigin::kEnd, pos));
  EXPECT_EQ(pos, 6u);
  ASSERT_TRUE(dos::seek(h, -1, dos::SeekOrigin::kCurrent, pos));
  EXPECT_EQ(pos, 5u);
  EXPECT_FALSE(dos::seek(h, -6, dos::SeekOrigin::kCurrent, pos));
  EXPECT_EQ(dos::last_error(), dos::kSeekError);
  // A write of zero bytes cuts the file at the current position.
  ASSERT_TRUE(dos::seek(h, 5, dos::SeekOrigin::kStart, pos));
  ASSERT_TRUE(dos::write(h, "", 0, done));
  std::uint32_t size = 0;
  ASSERT_TRUE(dos::file_size(h, size));
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(dos::close(h));
  EXPECT_FALSE(dos::close(h));
  EXPECT_EQ(dos::last_error(), dos::kInvalidHandle);
  EXPECT_EQ(get("c/NEW.DAT"), "hello");  // the DOS name, upper case, is the host name
}

TEST_F(DosFiles, OpenErrors) {
  mkdir("c/dir");
  put("c/ro.txt", "x");
  ::chmod(at("c/ro.txt").c_str(), 0444);
  struct Case {
    const char* path;
    dos::Access access;
    int error;
  } cases[] = {
      {"missing.txt", dos::Access::kRead, dos::kFileNotFound},
      {"nodir\\x.txt", dos::Access::kRead, dos::kPathNotFound},
      {"dir", dos::Access::kRead, dos::kAccessDenied},
      {"ro.txt", dos::Access::kWrite, dos::kAccessDenied},
      {"ro.txt", dos::Access::kReadWrite, dos::kAccessDenied},
      {"Q:\\x.txt", dos::Access::kRead, dos::kInvalidDrive},
      {"*.txt", dos::Access::kRead, dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    dos::Handle h = -1;
    EXPECT_FALSE(dos::open(c.path, c.access, h)) << c.path;
    EXPECT_EQ(dos::last_error(), c.error) << c.path;
  }
  dos::Handle h = -1;
  EXPECT_TRUE(dos::open("ro.txt", dos::Access::kRead, h));
  std::size_t done = 0;
  EXPECT_FALSE(dos::write(h, "y", 1, done));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
}

TEST_F(DosFiles, HandlesRunOutAtTwentyAndComeBack) {
  put("c/f.txt", "x");
  std::vector<dos::Handle> open_handles;
  dos::Handle h = -1;
  while (dos::open("f.txt", dos::Access::kRead, h)) open_handles.push_back(h);
  EXPECT_EQ(dos::last_error(), dos::kTooManyOpenFiles);
  EXPECT_EQ(open_handles.size(), static_cast<std::size_t>(dos::kMaxHandles - 5));
  ASSERT_TRUE(dos::close(open_handles.back()));
  EXPECT_TRUE(dos::open("f.txt", dos::Access::kRead, h));
  EXPECT_EQ(h, open_handles.back());
  std::size_t done = 0;
  char c;
  EXPECT_FALSE(dos::read(99, &c, 1, done));
  EXPECT_EQ(dos::last_error(), dos::kInvalidHandle);
}

TEST_F(DosFiles, CreateNewAndCreateOverExisting) {
  put("c/OLD.TXT", "old content");
  dos::Handle h = -1;
  EXPECT_FALSE(dos::create_new("old.txt", 0, h));
  EXPECT_EQ(dos::last_error(), dos::kFileExists);
  ASSERT_TRUE(dos::create("old.txt", 0, h));  // truncates the existing file, keeps its host name
  dos::close(h);
  EXPECT_EQ(get("c/OLD.TXT"), "");
  mkdir("c/sub");
  EXPECT_FALSE(dos::create("sub", 0, h));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::create("c:\\", 0, h));
  ::chmod(at("c/OLD.TXT").c_str(), 0444);
  EXPECT_FALSE(dos::create("old.txt", 0, h));  // a read-only file is not overwritten
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::create("nodir\\x", 0, h));
  EXPECT_EQ(dos::last_error(), dos::kPathNotFound);
}

TEST_F(DosFiles, NulAndConDevices) {
  dos::Handle h = -1;
  ASSERT_TRUE(dos::create("NUL", 0, h));
  std::size_t done = 0;
  EXPECT_TRUE(dos::write(h, "gone", 4, done));
  EXPECT_EQ(done, 4u);
  dos::close(h);
  EXPECT_FALSE(exists("c/NUL"));
  ASSERT_TRUE(dos::open("sub\\nul.txt", dos::Access::kRead, h));  // a device in any directory
  char c;
  EXPECT_TRUE(dos::read(h, &c, 1, done));
  EXPECT_EQ(done, 0u);
  dos::close(h);

  static std::string captured;
  captured.clear();
  dos::set_console_output_hook([](std::uint8_t ch) { captured += static_cast<char>(ch); });
  ASSERT_TRUE(dos::create("con", 0, h));
  dos::write(h, "to the screen", 13, done);
  dos::close(h);
  dos::write(dos::kStdOut, "!", 1, done);
  EXPECT_EQ(captured, "to the screen!");
}

TEST_F(DosFiles, DeleteAndRename) {
  put("c/a.txt", "a");
  put("c/b.txt", "b");
  mkdir("c/dir");
  EXPECT_FALSE(dos::rename("a.txt", "b.txt"));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::rename("none.txt", "x.txt"));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
  ASSERT_TRUE(dos::rename("a.txt", "dir\\moved.txt"));
  EXPECT_EQ(get("c/dir/MOVED.TXT"), "a");
  EXPECT_FALSE(dos::delete_file("dir"));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  EXPECT_FALSE(dos::delete_file("a.txt"));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
  ASSERT_TRUE(dos::set_attributes("b.txt", dos::kAttrReadOnly));
  EXPECT_FALSE(dos::delete_file("b.txt"));  // read-only files stay, as on DOS
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  ASSERT_TRUE(dos::set_attributes("b.txt", 0));
  EXPECT_TRUE(dos::delete_file("B.TXT"));
  EXPECT_FALSE(exists("c/b.txt"));
  ASSERT_TRUE(dos::configure_drives("C=" + at("c") + ";D=" + at("d")));
  mkdir("d");
  EXPECT_FALSE(dos::rename("C:\\DIR\\MOVED.TXT", "D:\\MOVED.TXT"));
  EXPECT_EQ(dos::last_error(), dos::kNotSameDevice);
}

TEST_F(DosFiles, Attributes) {
  put("c/f.txt", "x");
  mkdir("c/d");
  std::uint8_t a = 0;
  ASSERT_TRUE(dos::get_attributes("f.txt", a));
  EXPECT_EQ(a, dos::kAttrArchive);
  ASSERT_TRUE(dos::get_attributes("d", a));
  EXPECT_EQ(a, dos::kAttrDirectory);
  ASSERT_TRUE(dos::set_attributes("f.txt", dos::kAttrReadOnly | dos::kAttrArchive));
  ASSERT_TRUE(dos::get_attributes("f.txt", a));
  EXPECT_EQ(a, dos::kAttrReadOnly | dos::kAttrArchive);
  EXPECT_EQ(
      std::filesystem::status(at("c/f.txt")).permissions() & std::filesystem::perms::owner_write,
      std::filesystem::perms::none);
  EXPECT_FALSE(dos::set_attributes("f.txt", dos::kAttrDirectory));
  EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  // Hidden and system need the host's extended attributes; either they are
  // kept, or the call says it could not.
  if (dos::set_attributes("f.txt", dos::kAttrHidden)) {
    ASSERT_TRUE(dos::get_attributes("f.txt", a));
    EXPECT_EQ(a, dos::kAttrHidden);
  } else {
    EXPECT_EQ(dos::last_error(), dos::kAccessDenied);
  }
}

TEST_F(DosFiles, FileTimesRoundTripInDosForm) {
  dos::Handle h = -1;
  ASSERT_TRUE(dos::create("t.txt", 0, h));
  const std::uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
  const std::uint16_t date = ((1993 - 1980) << 9) | (7 << 5) | 4;
  ASSERT_TRUE(dos::set_file_time(h, time, date));
  std::uint16_t t = 0, d = 0;
  ASSERT_TRUE(dos::file_time(h, t, d));
  EXPECT_EQ(t, time);
  EXPECT_EQ(d, date);
  dos::close(h);
  dos::FindRecord r;
  ASSERT_TRUE(dos::find_first("T.TXT", 0, r));
  EXPECT_EQ(r.time, time);
  EXPECT_EQ(r.date, date);
}

TEST_F(DosFiles, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"unix\nline", {"unix\n", "line"}},
      {"lone\rcr\r\n", {"lone\rcr\n"}},
      {"before\x1A"
       "after\r\n",
       {"before"}},
      {"a\r\n\x1A\r\nb", {"a\n"}},
      {"", {}},
      {"end with cr\r", {"end with cr\r"}},
  };
  for (const auto& c : cases) {
    put("c/t.txt", c.content);
    dos::TextFile f;
    ASSERT_TRUE(f.open("t.txt", "r"));
    std::vector<std::string> got;
    char buf[80];
    while (f.gets(buf, sizeof buf)) got.emplace_back(buf);
    EXPECT_EQ(got, c.lines) << c.content;
  }
}

TEST_F(DosFiles, TextModeCrLfAcrossTheReadBuffer) {
  std::string content(511, 'x');
  content += "\r\nnext\r\n";  // the CR is the buffer's last byte
  put("c/t.txt", content);
  dos::TextFile f;
  ASSERT_TRUE(f.open("t.txt", "r"));
  std::vector<char> buf(600);
  ASSERT_TRUE(f.gets(buf.data(), buf.size()));
  EXPECT_EQ(std::string(buf.data()), std::string(511, 'x') + "\n");
  ASSERT_TRUE(f.gets(buf.data(), buf.size()));
  EXPECT_STREQ(buf.data(), "next\n");
  EXPECT_FALSE(f.gets(buf.data(), buf.size()));
}

TEST_F(DosFiles, TextModeLineLongerThanTheBufferComesInPieces) {
  put("c/t.txt", "abcdefgh\r\n");
  dos::TextFile f;
  ASSERT_TRUE(f.open("t.txt", "r"));
  char buf[4];
  ASSERT_TRUE(f.gets(buf, sizeof buf));
  EXPECT_STREQ(buf, "abc");
  ASSERT_TRUE(f.gets(buf, sizeof buf));
  EXPECT_STREQ(buf, "def");
  ASSERT_TRUE(f.gets(buf, sizeof buf));
  EXPECT_STREQ(buf, "gh\n");
  EXPECT_FALSE(f.gets(buf, sizeof buf));
}

TEST_F(DosFiles, TextModeWritesLfAsCrLfAndAppends) {
  {
    dos::TextFile f;
    ASSERT_TRUE(f.open("out.txt", "w"));
    ASSERT_TRUE(f.puts("one\ntwo\n"));
  }
  {
    dos::TextFile f;
    ASSERT_TRUE(f.open("out.txt", "a"));
    ASSERT_TRUE(f.puts("three\n"));
  }
  EXPECT_EQ(get("c/OUT.TXT"), "one\r\ntwo\r\nthree\r\n");
  dos::TextFile f;
  EXPECT_FALSE(f.open("out.txt", "rb+"));
  EXPECT_FALSE(f.open("missing.txt", "r"));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
}

}  // namespace
