// The gallery in a real terminal: tmux runs orladev-gallery at 80x25, the
// test types keys and sends SGR mouse reports, reads the screen, and checks
// what the program prints once it has given the terminal back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One gallery run in its own tmux session; `setup` goes in front of the
// program's command line (settings, a change of directory).
class GallerySession {
 public:
  explicit GallerySession(const std::string& word, const std::string& setup = "") {
    static int counter = 0;
    name_ = "gallery" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    dir_ = fs::temp_directory_path() / name_;
    fs::create_directories(dir_);
    const std::string bin = std::string(KIT_BIN_DIR) + "/orladev-gallery";
    const std::string command = setup + "HOSTDOS_VIDEO=term " + quote(bin) + " " + word + " >" +
                                quote((dir_ / "out").string()) + " 2>" +
                                quote((dir_ / "err").string()) + "; echo $? >" +
                                quote((dir_ / "rc").string());
    run(tmux() + "new-session -d -s " + name_ + " -x 80 -y 25 " + quote(command) + " 2>&1");
  }
  ~GallerySession() {
    run(tmux() + "kill-server 2>/dev/null");
    std::error_code ec;
    fs::remove(socket_path(), ec);
    fs::remove_all(dir_, ec);
  }

  // A tmux server of its own per run (its socket named after the session):
  // a server still shutting down after the last run cannot swallow the next.
  std::string socket_path() const {
    return (fs::temp_directory_path() / (name_ + ".tmux")).string();
  }
  std::string tmux() const { return "tmux -S " + quote(socket_path()) + " "; }

  std::string screen() { return run(tmux() + "capture-pane -p -t " + name_ + " 2>/dev/null"); }

  // Waits (polling the real terminal) until the screen shows `text`.
  bool wait_for(const std::string& text) {
    return poll([&] { return screen().find(text) != std::string::npos; });
  }
  // Waits until the screen no longer shows `text`.
  bool wait_gone(const std::string& text) {
    return poll([&] { return screen().find(text) == std::string::npos; });
  }
  // Waits until the terminal cursor stands on (column, row).
  bool wait_cursor(int column, int row) {
    const std::string want = std::to_string(column) + "," + std::to_string(row);
    return poll([&] {
      return run(tmux() + "display-message -p -t " + name_ + " '#{cursor_x},#{cursor_y}'")
                 .find(want) == 0;
    });
  }
  // The program's standard output once it has ended; nullopt on a time-out.
  std::optional<std::string> output() {
    if (!poll([&] { return fs::exists(dir_ / "rc") && !read_file(dir_ / "rc").empty(); })) {
      return std::nullopt;
    }
    return read_file(dir_ / "out");
  }
  std::string errors() { return read_file(dir_ / "err"); }
  int exit_code() { return std::atoi(read_file(dir_ / "rc").c_str()); }

  void keys(const std::string& names) { run(tmux() + "send-keys -t " + name_ + " " + names); }
  void type(const std::string& text) {
    run(tmux() + "send-keys -t " + name_ + " -l " + quote(text));
  }
  // SGR mouse report for the left button at a 0-based cell.
  void mouse(int column, int row, bool press) {
    const std::string report = "\x1b[<0;" + std::to_string(column + 1) + ";" +
                               std::to_string(row + 1) + (press ? "M" : "m");
    type(report);
  }

  // Row and column of `text` on the screen, or {-1, -1}.
  std::pair<int, int> find(const std::string& text) {
    std::istringstream lines(screen());
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
      const std::size_t at = line.find(text);
      // Columns count characters; the gallery's box drawing is multi-byte UTF-8.
      if (at != std::string::npos) return {row, utf8_columns(line.substr(0, at))};
    }
    return {-1, -1};
  }

 private:
  template <typename F>
  static bool poll(F done) {
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(30ms);
    }
    return done();
  }
  static int utf8_columns(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }

  std::string name_;
  fs::path dir_;
};

class GalleryE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty())
      GTEST_SKIP() << "tmux is not installed: no terminal to run the gallery in";
    if (!fs::exists(std::string(KIT_BIN_DIR) + "/orladev-gallery")) {
      GTEST_SKIP() << "orladev-gallery is not built in " << KIT_BIN_DIR;
    }
  }
};

TEST_F(GalleryE2ETest, AlertAnswersNoWithNAndCancelWithEscape) {
  {
    GallerySession s("alert");
    ASSERT_TRUE(s.wait_for("Do you like it?")) << s.screen();
    EXPECT_TRUE(s.wait_for("Gallery"));
    s.keys("N");
    const auto out = s.output();
    ASSERT_TRUE(out.has_value()) << s.screen();
    EXPECT_EQ(*out, "result: 8\n") << s.errors();
    EXPECT_EQ(s.exit_code(), 0);
  }
  {
    GallerySession s("alert");
    ASSERT_TRUE(s.wait_for("Do you like it?")) << s.screen();
    s.keys("Escape");
    const auto out = s.output();
    ASSERT_TRUE(out.has_value()) << s.screen();
    EXPECT_EQ(*out, "result: 1\n");
  }
}

TEST_F(GalleryE2ETest, SayBoxWaitsForOk) {
  GallerySession s("say");
  ASSERT_TRUE(s.wait_for("This one waits for its OK button,")) << s.screen();
  s.keys("Enter");
  const auto out = s.output();
  ASSERT_TRUE(out.has_value()) << s.screen();
  EXPECT_EQ(*out, "result: 0\n");
}

TEST_F(GalleryE2ETest, FormTakesTypedTextAndTheListsPick) {
  GallerySession s("form");
  ASSERT_TRUE(s.wait_for("Name: [Quellor")) << s.screen();
  s.type("Ada");
  ASSERT_TRUE(s.wait_for("Name: [Ada ")) << "typing replaces the selected initial text\n"
                                         << s.screen();
  s.keys("Tab Tab");
  ASSERT_TRUE(s.wait_for("Aberdale Loop")) << s.screen();
  s.keys("Down Down Down");
  ASSERT_TRUE(s.wait_for("Track: [Cinder Flats")) << "the pick reaches the list's field\n"
                                                  << s.screen();
  s.keys("Enter");
  const auto out = s.output();
  ASSERT_TRUE(out.has_value()) << s.screen();
  EXPECT_NE(out->find("field: Ada\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("list: Cinder Flats\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("checked: 5\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("result: 11\n"), std::string::npos) << "Enter on the list picks OK\n" << *out;
}

TEST_F(GalleryE2ETest, MouseClicksToggleCheckBoxesAndPressButtons) {
  GallerySession s("form");
  ASSERT_TRUE(s.wait_for("Sound effects")) << s.screen();
  const auto [row, label] = s.find("Sound effects");
  ASSERT_GE(row, 0);
  const int mark = label - 3;  // "[X] " in front of the label
  EXPECT_TRUE(s.wait_for("[ ] Sound effects"));
  s.mouse(label + 2, row, true);
  ASSERT_TRUE(s.wait_cursor(mark, row)) << "the press takes the focus\n" << s.screen();
  s.mouse(label + 2, row, false);
  ASSERT_TRUE(s.wait_for("[X] Sound effects")) << "the release toggles\n" << s.screen();

  const auto [music_row, music] = s.find("Music");
  s.mouse(music, music_row, true);
  ASSERT_TRUE(s.wait_cursor(music - 3, music_row)) << s.screen();
  s.mouse(music, music_row, false);
  ASSERT_TRUE(s.wait_for("[X] Music")) << s.screen();

  const auto [ok_row, ok] = s.find("<  OK  >");
  ASSERT_GE(ok_row, 0);
  s.mouse(ok + 3, ok_row, true);
  ASSERT_TRUE(s.wait_cursor(ok + 3, ok_row)) << s.screen();
  s.mouse(ok + 3, ok_row, false);
  const auto out = s.output();
  ASSERT_TRUE(out.has_value()) << s.screen();
  EXPECT_NE(out->find("checked: 5 9 10\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("field: Quellor\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("result: 11\n"), std::string::npos) << *out;
}

TEST_F(GalleryE2ETest, FilesFiltersChangesDirectoryAndPicksAFile) {
  const fs::path dir = fs::temp_directory_path() / ("gallery_files_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "SUB");
  std::ofstream(dir / "A.TXT") << "a";
  std::ofstream(dir / "B.DAT") << "b";
  std::ofstream(dir / "SUB" / "IN.TXT") << "i";
  // A: and B: are drives without a disk; the list names drives from A: on.
  const std::string setup = "cd " + quote(dir.string()) + " && HOSTDOS_DRIVES=" +
                            quote("A=" + (dir / "nofloppy").string() +
                                  ";B=" + (dir / "nofloppy").string() + ";C=" + dir.string()) +
                            " ";
  {
    GallerySession s("files", setup);
    ASSERT_TRUE(s.wait_for("File List:")) << s.screen();
    const int list_row = s.find("File List:").first;
    const int dirs_row = s.find("Drives / Dirs:").first;
    ASSERT_GE(list_row, 0);
    // The first rows of the two lists, two lines below their labels.
    const auto row_text = [&](int row) {
      std::istringstream lines(s.screen());
      std::string line;
      for (int i = 0; i <= row && std::getline(lines, line); ++i) {
      }
      return line;
    };
    ASSERT_TRUE(s.wait_for("B.DAT")) << s.screen();
    EXPECT_NE(row_text(list_row + 2).find("A.TXT"), std::string::npos) << s.screen();
    EXPECT_NE(row_text(list_row + 3).find("B.DAT"), std::string::npos) << s.screen();
    EXPECT_NE(row_text(dirs_row + 2).find("SUB"), std::string::npos) << "directories first\n"
                                                                     << s.screen();
    EXPECT_NE(row_text(dirs_row + 3).find("A:\\"), std::string::npos) << "then the drives\n"
                                                                      << s.screen();
    EXPECT_NE(row_text(dirs_row + 5).find("C:\\"), std::string::npos) << s.screen();

    s.type("*.TXT");
    s.keys("Enter");
    ASSERT_TRUE(s.wait_gone("B.DAT")) << "the pattern filters the file list\n" << s.screen();
    EXPECT_NE(row_text(list_row + 2).find("A.TXT"), std::string::npos) << s.screen();

    s.keys("Tab Tab Down Enter");
    ASSERT_TRUE(s.wait_for("IN.TXT")) << "Enter on SUB goes into it\n" << s.screen();
    EXPECT_TRUE(s.wait_for("\\SUB"));
    s.keys("Escape");
    const auto out = s.output();
    ASSERT_TRUE(out.has_value()) << s.screen();
    EXPECT_EQ(out->find("path:"), std::string::npos) << *out;
    EXPECT_NE(out->find("cwd: C:\\\n"), std::string::npos) << "Escape restores the start\n" << *out;
    EXPECT_NE(out->find("result: 2\n"), std::string::npos) << *out;
  }
  {
    GallerySession s("files", setup);
    ASSERT_TRUE(s.wait_for("A.TXT")) << s.screen();
    s.keys("Tab Down");
    ASSERT_TRUE(s.wait_for("File Name: [A.TXT ")) << "the pick fills the field\n" << s.screen();
    const auto [ok_row, ok] = s.find("<  OK  >");
    ASSERT_GE(ok_row, 0);
    s.mouse(ok + 3, ok_row, true);
    s.mouse(ok + 3, ok_row, false);
    const auto out = s.output();
    ASSERT_TRUE(out.has_value()) << s.screen();
    EXPECT_NE(out->find("path: C:\\A.TXT\n"), std::string::npos) << *out;
    EXPECT_NE(out->find("result: 1\n"), std::string::npos) << *out;
  }
  {
    // A name typed into the field and Enter there: the field is the result,
    // and the file it names is the pick.
    GallerySession s("files", setup);
    ASSERT_TRUE(s.wait_for("A.TXT")) << s.screen();
    s.type("A.TXT");
    s.keys("Enter");
    const auto out = s.output();
    ASSERT_TRUE(out.has_value()) << s.screen();
    EXPECT_NE(out->find("path: C:\\A.TXT\n"), std::string::npos) << *out;
  }
  fs::remove_all(dir);
}

}  // namespace
