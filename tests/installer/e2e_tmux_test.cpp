// The real program in a real terminal: tmux runs it at 80x25 on the demo
// disk, capture-pane reads what a user would see.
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

namespace {

namespace fs = std::filesystem;

// Runs a command line without a shell's help for its arguments (all of ours
// are quoted by the caller) and returns its output.
bool run(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

class InstallerInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!run("tmux -V")) GTEST_SKIP() << "tmux is not installed: the terminal run is skipped";
    program_ = std::string(KIT_BIN_DIR) + "/" + KIT_EDITION;
    ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
    work_ = fs::path(::testing::TempDir()) /
            ("installer_tmux_" + std::string(KIT_EDITION) + "_" + std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "c");
    session_ = "kit_" + std::string(KIT_EDITION) + "_" + std::to_string(::getpid());
    status_file_ = (work_ / "status").string();
  }
  void TearDown() override {
    if (!session_.empty()) run("tmux kill-session -t " + session_);
    if (!work_.empty()) fs::remove_all(work_);
  }

  void start() {
    const std::string disk = std::string(KIT_SOURCE_DIR) + "/demo/disk1";
    const std::string inner = "cd " + quote(disk) + " && HOSTDOS_DRIVES=" +
                              quote("A=" + disk + ";C=" + (work_ / "c").string()) +
                              " HOSTDOS_CWD='A:\\' HOSTDOS_VIDEO=term TERM=xterm-256color " +
                              quote(program_) + "; echo $? > " + quote(status_file_) +
                              "; exec sleep 600";
    ASSERT_TRUE(run("tmux new-session -d -s " + session_ + " -x 80 -y 25 " + quote(inner)));
  }

  std::string screen() {
    std::string out;
    run("tmux capture-pane -p -t " + session_, &out);
    return out;
  }

  void keys(const std::string& names) { run("tmux send-keys -t " + session_ + " " + names); }

  // Waits (on the real clock: the program runs in its own process) until the
  // screen satisfies `ready`; the screen last seen either way.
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

  std::string exit_status() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(status_file_);
      std::string status;
      if (in >> status) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(did not end)";
  }

  std::string program_;
  fs::path work_;
  std::string session_;
  std::string status_file_;
};

TEST_F(InstallerInTmux, ShowsTheFurnitureAndReadmeNowThenExitsCleanly) {
  start();
  std::string s = wait_for(shows("Press SPACE to continue, or ESC to exit."));
  EXPECT_NE(s.find("README.NOW"), std::string::npos) << s;
  EXPECT_NE(s.find("VELORA TRACKSTAR - PLEASE READ THIS FIRST"), std::string::npos) << s;
  EXPECT_NE(s.find("\u2592\u2592\u2592\u2592"), std::string::npos) << "shaded background:\n" << s;
  EXPECT_NE(s.find("\u250C\u2500"), std::string::npos) << "single-line frames:\n" << s;
  EXPECT_NE(s.find("Halvorn Hard Disk Installation Utility"), std::string::npos) << s;
  EXPECT_NE(s.find("Ver 1.06, Lib 3.36, by Quellor"), std::string::npos) << s;
  EXPECT_NE(s.find("\u2502  Halvorn"), std::string::npos) << "title box:\n" << s;

  keys("Space");
  s = wait_for([](const std::string& t) { return t.find("Thank you") == std::string::npos; });
  EXPECT_EQ(s.find("PLEASE READ THIS FIRST"), std::string::npos) << "Space shows the next page:\n" << s;

  keys("Escape");
  const std::string menu_title = std::string(KIT_EDITION) == "update"
                                     ? "Select Update Option"
                                     : "Select Installation Option";
  s = wait_for(shows(menu_title));
  EXPECT_NE(s.find(menu_title), std::string::npos) << s;
  EXPECT_NE(s.find("Exit to DOS"), std::string::npos) << s;
  EXPECT_EQ(s.find("Press SPACE to continue"), std::string::npos) << "viewer closed:\n" << s;

  keys("Escape");
  EXPECT_EQ(exit_status(), "0");
  s = wait_for(shows("NOT YET"));
  EXPECT_NE(s.find(std::string(KIT_EDITION) == "update" ? "has NOT YET been updated."
                                                          : "has NOT YET been installed."),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("\u2592"), std::string::npos) << "the DOS screen is back:\n" << s;
}

}  // namespace
