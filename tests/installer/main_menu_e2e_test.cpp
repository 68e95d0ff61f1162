// The main menu in a real terminal: tmux runs the program at 80x25 from the
// demo disk; keys and an SGR mouse report go in as a user's terminal sends
// them, capture-pane and the cursor position show what the user sees.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool sh(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class MainMenuInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sh("tmux -V")) GTEST_SKIP() << "tmux is not installed: the terminal run of the menu is skipped";
    program_ = std::string(KIT_BIN_DIR) + "/" + KIT_EDITION;
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
    work_ = fs::path(::testing::TempDir()) / ("menu_tmux_" + std::string(KIT_EDITION) + "_" + std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "c");
    session_ = "menu_" + std::string(KIT_EDITION) + "_" + std::to_string(::getpid());
    const std::string disk = std::string(KIT_SOURCE_DIR) + "/demo/disk1";
    const std::string status = (work_ / "status").string();
    status_file_ = status;
    const std::string inner = "cd " + shell_quote(disk) + " && HOSTDOS_DRIVES=" +
                              shell_quote("A=" + disk + ";C=" + (work_ / "c").string()) +
                              " HOSTDOS_CWD='A:\\' HOSTDOS_VIDEO=term TERM=xterm-256color " + shell_quote(program_) +
                              "; echo $? > " + shell_quote(status) + "; exec sleep 600";
    ASSERT_TRUE(sh("tmux new-session -d -s " + session_ + " -x 80 -y 25 " + shell_quote(inner)));
  }
  void TearDown() override {
    if (!session_.empty()) sh("tmux kill-session -t " + session_);
    if (!work_.empty()) fs::remove_all(work_);
  }

  std::string screen() {
    std::string out;
    sh("tmux capture-pane -p -t " + session_, &out);
    return out;
  }
  void keys(const std::string& names) { sh("tmux send-keys -t " + session_ + " " + names); }
  // Bytes exactly as a terminal sends them.
  void bytes(const std::string& raw) { sh("tmux send-keys -l -t " + session_ + " " + shell_quote(raw)); }
  // A left click on a cell (0-based) as an SGR mouse report: press, then release.
  void click(int column, int row) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
    bytes("\x1b[<0;" + at + "M");
    bytes("\x1b[<0;" + at + "m");
  }
  // The screen row holding `text`, -1 when none.
  int row_of(const std::string& text) {
    std::istringstream in(screen());
    std::string line;
    for (int y = 0; std::getline(in, line); ++y) {
      if (line.find(text) != std::string::npos) return y;
    }
    return -1;
  }
  int cursor_row() {
    std::string out;
    sh("tmux display -p -t " + session_ + " '#{cursor_y}'", &out);
    return std::atoi(out.c_str());
  }
  std::string wait_for(const std::function<bool(const std::string&)>& ready) {
    std::string last;
    for (int i = 0; i < 200; ++i) {
      last = screen();
      if (ready(last)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  static std::function<bool(const std::string&)> shows(const std::string& text) {
    return [text](const std::string& s) { return s.find(text) != std::string::npos; };
  }
  static std::function<bool(const std::string&)> hides(const std::string& text) {
    return [text](const std::string& s) { return s.find(text) == std::string::npos; };
  }
  // Waits until the highlight (the menu's cursor) is on the row of `item`.
  bool highlight_on(const std::string& item) {
    for (int i = 0; i < 100; ++i) {
      const int row = row_of(item);
      if (row >= 0 && cursor_row() == row) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string exit_status() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(status_file_);
      std::string status;
      if (in >> status) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(did not end)";
  }
  std::string menu_title() const {
    return std::string(KIT_EDITION) == "update" ? "Select Update Option" : "Select Installation Option";
  }
  std::string first_item() const {
    return std::string(KIT_EDITION) == "update" ? "Update Installation" : "Full Game Installation";
  }
  // Past README.NOW to the menu.
  void to_menu() {
    wait_for(shows("Press SPACE to continue, or ESC to exit."));
    keys("Escape");
    const std::string s = wait_for(shows(menu_title()));
    ASSERT_NE(s.find(menu_title()), std::string::npos) << s;
  }

  std::string program_;
  fs::path work_;
  std::string session_;
  std::string status_file_;
};

TEST_F(MainMenuInTmux, KeysMoveTheHighlightChooseAndExit) {
  to_menu();
  std::string s = screen();
  for (const char* item : {"Display README.TXT File", "Exit to DOS"}) {
    EXPECT_NE(s.find(item), std::string::npos) << s;
  }
  EXPECT_EQ(s.find("Medium Game Installation") != std::string::npos, std::string(KIT_EDITION) == "install") << s;
  EXPECT_EQ(s.find("Reconfigure Hardware Options"), std::string::npos) << "started from A:, no game:\n" << s;
  EXPECT_TRUE(highlight_on(first_item())) << "the default item is the first:\n" << screen();

  keys("Up");
  EXPECT_TRUE(highlight_on("Exit to DOS")) << "Up wraps to the last item";
  keys("BTab");
  EXPECT_TRUE(highlight_on("Display README.TXT File"));
  keys("Tab");
  EXPECT_TRUE(highlight_on("Exit to DOS"));
  keys("Down");
  EXPECT_TRUE(highlight_on(first_item())) << "Down wraps to the first item";
  keys("Up Up Enter");
  s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("README.TXT"), std::string::npos) << "item 10 shows README.TXT:\n" << s;
  keys("Escape");
  s = wait_for(shows(menu_title()));
  EXPECT_NE(s.find(menu_title()), std::string::npos) << "back in the menu:\n" << s;

  keys("x");
  EXPECT_EQ(exit_status(), "0");
  s = wait_for(hides("\u2592"));
  EXPECT_EQ(s.find("\u2592"), std::string::npos) << "the terminal is given back:\n" << s;
  EXPECT_EQ(s.find(menu_title()), std::string::npos) << s;
}

TEST_F(MainMenuInTmux, MouseClickChoosesAndCapitalXExits) {
  to_menu();
  const int row = row_of("Display README.TXT File");
  ASSERT_GT(row, 0) << screen();
  const int column = 40;  // the menu is centred on the screen
  // The button stays down until the bar has come to the item, so the menu's
  // stroke sees the press however busy the machine is; the release chooses.
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  bytes("\x1b[<0;" + at + "M");
  EXPECT_TRUE(highlight_on("Display README.TXT File")) << screen();
  bytes("\x1b[<0;" + at + "m");
  std::string s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("Press SPACE to continue, or ESC to exit."), std::string::npos)
      << "a click on item 10 chose it:\n" << s;
  keys("Escape");
  s = wait_for(shows(menu_title()));
  // A click on the frame chooses nothing.
  const int top = row_of(menu_title()) - 1;
  const int bar = cursor_row();
  click(40, top);
  // Keys are read after the click: once Down has moved the bar, the click
  // has been dealt with, and the menu must still be up.
  keys("Down");
  s = wait_for([&](const std::string&) { return cursor_row() != bar; });
  EXPECT_NE(cursor_row(), bar) << "Down after the click moves the bar:\n" << s;
  EXPECT_NE(screen().find(menu_title()), std::string::npos);
  keys("X");
  EXPECT_EQ(exit_status(), "0");
}

TEST_F(MainMenuInTmux, EscapeEndsTheRun) {
  to_menu();
  keys("Escape");
  EXPECT_EQ(exit_status(), "0");
}

}  // namespace
