// The real program in a real terminal: tmux runs the edition under test at
// 80x25 from the demo disk, with C: mapped to a scratch folder. Keys and SGR
// mouse reports go in as a user's terminal sends them; capture-pane and the
// cursor position show what the user sees. The program runs in its own
// process, so the waits below are on the real clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace installer_tmux {

namespace fs = std::filesystem;

// Runs a command line (its arguments quoted by the caller) and returns
// whether it succeeded; its output in `output`.
inline bool sh(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using ScreenTest = std::function<bool(const std::string&)>;

class InstallerInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sh("tmux -V")) GTEST_SKIP() << "tmux is not installed: the terminal run is skipped";
    program_ = std::string(KIT_BIN_DIR) + "/" + KIT_EDITION;
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
    const std::string name = std::string(KIT_EDITION) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(::getpid());
    work_ = fs::path(::testing::TempDir()) / ("tmux_" + name);
    fs::remove_all(work_);
    fs::create_directories(work_ / "c");
    session_ = "kit_" + name;
    status_file_ = (work_ / "status").string();
    prepare();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string command = "cd " + shell_quote(start_dir()) +
                                " && HOSTDOS_DRIVES=" + shell_quote(drive_map()) + " " +
                                environment() + " HOSTDOS_VIDEO=term TERM=xterm-256color " +
                                shell_quote(program()) + "; echo $? > " + shell_quote(status_file_);
    if (from_shell()) {
      // An interactive shell with job control runs the command line, in a
      // shell of its own so that the status is written at the program's
      // end, not at a stop.
      ASSERT_TRUE(sh(tmux() + "new-session -d -s " + session_ +
                     " -x 80 -y 25 'exec bash --norc --noprofile -i'"));
      bytes("sh -c " + shell_quote(command));
      keys("Enter");
    } else {
      ASSERT_TRUE(sh(tmux() + "new-session -d -s " + session_ + " -x 80 -y 25 " +
                     shell_quote(command + "; exec sleep 600")));
    }
  }
  // The demo game folder as drive A: (README.NOW and README.TXT lie there)
  // and the scratch folder as C:; the program starts on A:.
  static std::string demo_game() { return std::string(KIT_SOURCE_DIR) + "/demo/game"; }
  virtual void prepare() {}
  virtual std::string start_dir() const { return demo_game(); }
  virtual std::string drive_map() const {
    return "A=" + demo_game() + ";C=" + (work_ / "c").string();
  }
  virtual std::string environment() const { return "HOSTDOS_CWD='A:\\'"; }
  virtual std::string program() const { return program_; }
  // Started by an interactive shell rather than as the session's command.
  virtual bool from_shell() const { return false; }
  // Each run has a tmux server of its own (its socket named after the
  // session): runs in parallel never share one, and a server that is still
  // shutting down after the last run cannot swallow the next run's session.
  std::string socket_path() const {
    return (fs::temp_directory_path() / (session_ + ".tmux")).string();
  }
  std::string tmux() const { return "tmux -S " + shell_quote(socket_path()) + " "; }
  void TearDown() override {
    if (!session_.empty()) {
      sh(tmux() + "kill-server");
      fs::remove(socket_path());
    }
    if (!work_.empty()) fs::remove_all(work_);
  }

  std::string screen() {
    std::string out;
    sh(tmux() + "capture-pane -p -t " + session_, &out);
    return out;
  }
  // Keys by tmux's names ("Escape", "Up Up Enter").
  void keys(const std::string& names) { sh(tmux() + "send-keys -t " + session_ + " " + names); }
  // Bytes exactly as a terminal sends them.
  void bytes(const std::string& raw) {
    sh(tmux() + "send-keys -l -t " + session_ + " " + shell_quote(raw));
  }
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
  // A pane format of tmux's, such as "#{mouse_sgr_flag}".
  std::string pane(const std::string& format) {
    std::string out;
    sh(tmux() + "display -p -t " + session_ + " " + shell_quote(format), &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  int cursor_row() {
    std::string out;
    sh(tmux() + "display -p -t " + session_ + " '#{cursor_y}'", &out);
    return std::atoi(out.c_str());
  }

  // Waits until the screen passes `ready`; the screen last seen either way.
  // A program's frame reaches tmux in several writes, so a capture can hold
  // the top of a new frame over the bottom of the old one: once `ready`
  // passes, the screen is read again until two reads agree.
  std::string wait_for(const ScreenTest& ready) {
    std::string last;
    for (int i = 0; i < 200; ++i) {
      last = screen();
      if (ready(last)) return settled(last, ready);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  std::string settled(std::string seen, const ScreenTest& ready) {
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::string again = screen();
      if (again == seen || !ready(again)) return seen;
      seen = std::move(again);
    }
    return seen;
  }
  static ScreenTest shows(const std::string& text) {
    return [text](const std::string& s) { return s.find(text) != std::string::npos; };
  }
  static ScreenTest hides(const std::string& text) {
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
  // The program's exit status once it has ended.
  std::string exit_status() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(status_file_);
      std::string status;
      if (in >> status) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(did not end)";
  }

  static bool update_edition() { return std::string(KIT_EDITION) == "update"; }
  static std::string menu_title() {
    return update_edition() ? "Select Update Option" : "Select Installation Option";
  }
  static std::string first_item() {
    return update_edition() ? "Update Installation" : "Full Game Installation";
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

}  // namespace installer_tmux
