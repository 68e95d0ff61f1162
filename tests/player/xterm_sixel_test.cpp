// introplay in real terminals on a virtual X server of the test's own: xterm
// as a VT340 (sixel graphics) and kitty (kitty graphics, software GL). A
// screenshot of the screen shows the still picture as the png: front end
// writes it (after scaling, colours within rounding), and in xterm the demo
// show plays to its end. Skips where Xvfb, xterm or ImageMagick (or, for its
// test, kitty) are missing.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process, ended (SIGTERM, then waited for) when it goes.
class Child {
 public:
  Child() = default;
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    for (const std::string& e : env) envs.push_back(e);
    std::vector<char*> envp;
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }
  bool running() const { return pid_ > 0; }
  // Waits up to `timeout_ms` for the child to end; true (with its wait
  // status) when it has.
  bool ended(int timeout_ms, int& status) {
    if (pid_ <= 0) return false;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool done = ::poll(&p, 1, timeout_ms) == 1;
    ::close(fd);
    if (!done || ::waitpid(pid_, &status, 0) != pid_) return false;
    pid_ = -1;
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// 8-bit RGB of a picture file, through ImageMagick; empty when it cannot be read.
std::vector<std::uint8_t> read_rgb(const fs::path& file) {
  const fs::path raw = file.string() + ".rgb";
  if (std::system(
          ("convert '" + file.string() + "' -depth 8 'rgb:" + raw.string() + "'").c_str()) != 0) {
    return {};
  }
  std::ifstream in(raw, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The bounding box of the pixels that are not black.
Box picture_box(const std::vector<std::uint8_t>& shot) {
  int left = kScreenWidth;
  int top = kScreenHeight;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t* p = &shot[(static_cast<std::size_t>(y) * kScreenWidth + x) * 3];
      if (p[0] + p[1] + p[2] < 24) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Mean colour difference between the box of the screenshot and the 320x200
// reference scaled to it (nearest pixel).
double mean_difference(const std::vector<std::uint8_t>& shot, const Box& box,
                       const std::vector<std::uint8_t>& reference) {
  double sum = 0;
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      const std::uint8_t* p =
          &shot[(static_cast<std::size_t>(box.top + y) * kScreenWidth + box.left + x) * 3];
      const std::uint8_t* r =
          &reference[(static_cast<std::size_t>(y * 200 / box.height) * 320 + x * 320 / box.width) *
                     3];
      for (int c = 0; c < 3; ++c) sum += std::abs(int{p[c]} - int{r[c]});
    }
  }
  return sum / (3.0 * box.width * box.height);
}

class XtermSixel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xterm", "import", "convert"}) {
      if (!have(program))
        GTEST_SKIP() << program << " is not installed: no real terminal to test in";
    }
    dir_ = fs::temp_directory_path() / ("xterm-sixel-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path show = fs::path(KIT_BIN_DIR) / "demo-show";
    for (const char* name : {"TITLE.LBM", "DEMOMUS.DRV"}) fs::copy_file(show / name, dir_ / name);
    std::ofstream(dir_ / "STILL.TXT", std::ios::binary) << "TITLE.LBM FADEIN 0 -P 30\r\n";
    // The X server picks a free display and writes its number when ready.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    xvfb_ = std::make_unique<Child>(std::vector<std::string>{
        "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten",
        "tcp"});
    ::close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }
  void TearDown() override {
    xterm_.reset();
    xvfb_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // introplay in an 80x25 xterm -ti vt340 with black background; what it
  // exits with goes to STATUS, its standard error to STDERR.
  void start_xterm(const std::string& script, const fs::path& where) {
    start_terminal(
        {"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-bg", "black", "-fg", "white"}, {},
        script, where);
  }
  // introplay in `terminal` (its program and options, before -e); with a
  // display at hand SDL's sound start-up talks to D-Bus, whose library keeps
  // a block to the end: in a sanitizer build that is not the program's leak.
  void start_terminal(std::vector<std::string> terminal, std::vector<std::string> env,
                      const std::string& script, const fs::path& where) {
    std::ofstream(dir_ / "lsan.supp") << "leak:libdbus-1.so\n";
    const std::string command =
        "cd '" + where.string() + "' && LSAN_OPTIONS=print_suppressions=0:suppressions='" +
        (dir_ / "lsan.supp").string() +
        "' HOSTDOS_VIDEO=term SDL_AUDIODRIVER=dummy '" KIT_BIN_DIR "/introplay' " + script +
        " 2>'" + (dir_ / "STDERR").string() + "'; echo $? > '" + (dir_ / "STATUS").string() + "'";
    for (const char* arg : {"-e", "sh", "-c"}) terminal.emplace_back(arg);
    terminal.push_back(command);
    env.push_back("DISPLAY=" + display_);
    xterm_ = std::make_unique<Child>(terminal, env);
  }
  struct Match {
    double difference = 255;
    Box box;
    fs::path file;
  };
  std::vector<std::uint8_t> still_reference() const;
  Match find_picture(const std::vector<std::uint8_t>& reference) const;
  std::vector<std::uint8_t> screenshot(const fs::path& file) const {
    const std::string command =
        "import -display " + display_ + " -window root '" + file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return read_rgb(file);
  }

  fs::path dir_;
  std::string display_;
  std::unique_ptr<Child> xvfb_;
  std::unique_ptr<Child> xterm_;
};

// The still's picture as the png: front end writes it: the brightest of the
// pictures written (the others are the black screens before and after it).
std::vector<std::uint8_t> XtermSixel::still_reference() const {
  const fs::path frames = dir_ / "frames";
  if (std::system(("cd '" + dir_.string() + "' && HOSTDOS_VIDEO=png:'" + frames.string() +
                   "' '" KIT_BIN_DIR "/introplay' STILL.TXT DEMOMUS.DRV 0 >/dev/null 2>&1")
                      .c_str()) != 0) {
    return {};
  }
  std::vector<std::uint8_t> reference;
  long long brightest = -1;
  for (const auto& entry : fs::directory_iterator(frames)) {
    if (entry.path().extension() != ".png") continue;
    std::vector<std::uint8_t> rgb = read_rgb(entry.path());
    long long sum = 0;
    for (const std::uint8_t v : rgb) sum += v;
    if (sum > brightest) {
      brightest = sum;
      reference = std::move(rgb);
    }
  }
  return reference;
}

// Screenshots until the picture is there (the terminal and the show start in
// their own time), at most 20 s: the best match and where it was.
XtermSixel::Match XtermSixel::find_picture(const std::vector<std::uint8_t>& reference) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Match match;
  match.file = dir_ / "shot.png";
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<std::uint8_t> shot = screenshot(match.file);
    if (shot.size() != static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3) continue;
    match.box = picture_box(shot);
    if (match.box.width < 200 || match.box.height < 150) continue;
    match.difference = mean_difference(shot, match.box, reference);
    if (match.difference < 10) break;
  }
  return match;
}

TEST_F(XtermSixel, StillPictureAsThePngFrontEndDrawsIt) {
  const std::vector<std::uint8_t> reference = still_reference();
  ASSERT_EQ(reference.size(), 320u * 200u * 3u);

  start_xterm("STILL.TXT DEMOMUS.DRV 0", dir_);
  const Match match = find_picture(reference);
  const Box& box = match.box;
  EXPECT_LT(match.difference, 10.0)
      << "picture at " << box.left << "," << box.top << " " << box.width << "x" << box.height;
  // At 4:3 within a cell's rounding.
  EXPECT_NEAR(static_cast<double>(box.width) / box.height, 4.0 / 3.0, 0.05);
  if (const char* keep = std::getenv("KIT_XTERM_SCREENSHOT"); keep != nullptr && *keep != '\0') {
    fs::copy_file(match.file, keep, fs::copy_options::overwrite_existing);
  }
}

// kitty, drawn with software GL on the same X server: the terminal says what
// it is in its environment (TERM=xterm-kitty, KITTY_WINDOW_ID), so the
// player sends kitty graphics, which kitty scales to the picture's cells.
TEST_F(XtermSixel, KittyShowsTheStillAsThePngFrontEndDrawsIt) {
  if (!have("kitty")) GTEST_SKIP() << "kitty is not installed: no kitty graphics to test";
  const std::vector<std::uint8_t> reference = still_reference();
  ASSERT_EQ(reference.size(), 320u * 200u * 3u);

  start_terminal(
      {"kitty", "--config", "NONE", "-o", "background=black", "-o", "remember_window_size=no", "-o",
       "initial_window_width=640", "-o", "initial_window_height=480"},
      {"LIBGL_ALWAYS_SOFTWARE=1"}, "STILL.TXT DEMOMUS.DRV 0", dir_);
  const Match match = find_picture(reference);
  const Box& box = match.box;
  // The screen's own pixels, scaled by the terminal: far closer than a
  // picture in cells (a mean difference of about 7 here).
  EXPECT_LT(match.difference, 3.0)
      << "picture at " << box.left << "," << box.top << " " << box.width << "x" << box.height;
  EXPECT_NEAR(static_cast<double>(box.width) / box.height, 4.0 / 3.0, 0.05);
  if (const char* keep = std::getenv("KIT_KITTY_SCREENSHOT"); keep != nullptr && *keep != '\0') {
    fs::copy_file(match.file, keep, fs::copy_options::overwrite_existing);
  }
}

// The whole demo show (an animation, fades, an imploded screen) in the
// terminal, to its end: the pictures reach the screen and introplay ends
// with 0 and nothing on its standard error.
TEST_F(XtermSixel, DemoShowPlaysToItsEnd) {
  const fs::path show = fs::path(KIT_BIN_DIR) / "demo-show";
  ASSERT_TRUE(fs::exists(show / "SHOW.TXT")) << "needs the demo show (ninja demo_show)";
  const auto begin = std::chrono::steady_clock::now();
  start_xterm("SHOW.TXT DEMOMUS.DRV 0", show);
  int status = -1;
  Box largest;
  const fs::path shot_file = dir_ / "shot.png";
  bool ended = false;
  // The show lasts 13.7 s; a sanitizer build takes a few seconds more to start and end.
  for (int round = 0; round < 240 && !ended; ++round) {
    ended = xterm_->ended(250, status);
    if (ended) break;
    const std::vector<std::uint8_t> shot = screenshot(shot_file);
    if (shot.size() != static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3) continue;
    const Box box = picture_box(shot);
    if (box.width * box.height > largest.width * largest.height) largest = box;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_TRUE(ended) << "xterm still runs after " << seconds << " s";
  EXPECT_TRUE(WIFEXITED(status));
  std::string exit_code;
  std::ifstream(dir_ / "STATUS") >> exit_code;
  std::ifstream err_file(dir_ / "STDERR");
  const std::string err{std::istreambuf_iterator<char>(err_file), {}};
  EXPECT_EQ(exit_code, "0") << err;
  EXPECT_EQ(err, "");
  // The pictures filled the terminal's 4:3 area at some time (the title at least).
  EXPECT_GE(largest.width, 400);
  EXPECT_GE(largest.height, 300);
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("demo show in xterm: %.2f s of wall time, exit %s\n", seconds, exit_code.c_str());
}

}  // namespace
