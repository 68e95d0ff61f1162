#include "host/text_machine.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/keyboard.h"
#include "host/settings.h"

namespace host {
namespace {

class TextMachineSettingsTest : public ::testing::Test {};

TEST_F(TextMachineSettingsTest, DefaultsFollowTheTerminal) {
  std::string warning;
  TextMachineSettings s = text_machine_settings(settings::read({}), true, warning);
  EXPECT_EQ(s.video, TextMachineSettings::Video::kTerm);
  EXPECT_EQ(s.escape_delay_ms, 25);
  EXPECT_FALSE(s.ascii);
  EXPECT_TRUE(s.mouse);
  EXPECT_EQ(s.idle_seconds, 3600u);
  EXPECT_EQ(warning, "");
  // Without any terminal the default is headless, and one line says so; a
  // headless run asked for needs no such line.
  s = text_machine_settings(settings::read({}), false, warning);
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
  EXPECT_EQ(warning,
            "no terminal to draw on (standard input, standard output and /dev/tty): running "
            "headless, as with HOSTDOS_VIDEO=none");
  s = text_machine_settings(settings::read({{"HOSTDOS_VIDEO", "none"}}), false, warning);
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
  EXPECT_EQ(warning, "");
}

// Output piped away (`install | tee log`) still leaves a terminal to draw
// on: standard input, or the controlling terminal.
TEST_F(TextMachineSettingsTest, ATerminalIsAtHandOnAnyOfThreeWays) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slave_path = ::ttyname(slave);
  struct Case {
    int in;
    int out;
    const char* tty;
    bool expected;
  };
  const Case cases[] = {
      {pipe_fds[0], pipe_fds[1], "/nonexistent/tty", false},
      {pipe_fds[0], pipe_fds[1], "/dev/null", false},  // opens, but no terminal
      {slave, pipe_fds[1], "/nonexistent/tty", true},  // install | tee log
      {pipe_fds[0], slave, "/nonexistent/tty", true},
      {pipe_fds[0], pipe_fds[1], slave_path.c_str(), true},  // both redirected
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_at_hand(c.in, c.out, c.tty), c.expected)
        << c.in << " " << c.out << " " << c.tty;
  }
  for (int fd : {pipe_fds[0], pipe_fds[1], master, slave}) ::close(fd);
}

TEST_F(TextMachineSettingsTest, TakesEverySetting) {
  const settings::Settings from = settings::read({{"HOSTDOS_VIDEO", "none"},
                                                  {"HOSTDOS_KEYS", "1<Enter>"},
                                                  {"HOSTDOS_SNAPSHOT", "/tmp/screen.txt"},
                                                  {"HOSTDOS_IDLE", "60"},
                                                  {"HOSTDOS_ESCDELAY", "0"},
                                                  {"HOSTDOS_ASCII", "1"},
                                                  {"HOSTDOS_MOUSE", "off"}});
  std::string warning;
  const TextMachineSettings s = text_machine_settings(from, true, warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
  EXPECT_EQ(s.keys, "1<Enter>");
  EXPECT_EQ(s.snapshot, "/tmp/screen.txt");
  EXPECT_EQ(s.idle_seconds, 60u);
  EXPECT_EQ(s.escape_delay_ms, 0);
  EXPECT_TRUE(s.ascii);
  EXPECT_FALSE(s.mouse);
}

// The player's front ends are no front ends of a text-mode program: the
// default is used, and a line says so.
TEST_F(TextMachineSettingsTest, PlayerFrontEndsGiveWayToTheDefault) {
  struct Case {
    const char* value;
    bool terminal;
    const char* warning;
  };
  const Case cases[] = {
      {"sdl", true, "HOSTDOS_VIDEO=sdl: expected term or none for this program; using term"},
      {"png:/tmp/x", false,
       "HOSTDOS_VIDEO=png:/tmp/x: expected term or none for this program; using none"},
      {"video:a.mkv", true,
       "HOSTDOS_VIDEO=video:a.mkv: expected term or none for this program; using term"},
      {"term", false, ""},
  };
  for (const Case& c : cases) {
    std::string warning;
    const TextMachineSettings s =
        text_machine_settings(settings::read({{"HOSTDOS_VIDEO", c.value}}), c.terminal, warning);
    EXPECT_EQ(warning, c.warning) << c.value;
    const bool term = c.terminal || std::string(c.value) == "term";
    EXPECT_EQ(s.video, term ? TextMachineSettings::Video::kTerm : TextMachineSettings::Video::kNone)
        << c.value;
  }
}

TEST_F(TextMachineSettingsTest, HeadlessStartRefusesABadKeyScript) {
  TextMachineSettings s;
  s.keys = "<Nope>";
  std::string error;
  EXPECT_FALSE(start_text_machine(s, error));
  EXPECT_NE(error.find("HOSTDOS_KEYS: unknown key <Nope>"), std::string::npos) << error;
}

TEST_F(TextMachineSettingsTest, NextDiskKeyTurnsDriveAsChanger) {
  dos::reset();
  set_disk_change_handler(nullptr);
  ASSERT_TRUE(dos::configure_drives("A=/nonexistent/disk1|/nonexistent/disk2;C=/nonexistent/c"));
  TextMachineSettings s;
  s.keys = "<F12>z";
  std::string error;
  ASSERT_TRUE(start_text_machine(s, error)) << error;
  EXPECT_TRUE(clock().is_virtual());
  EXPECT_EQ(keyboard::read_key(), 0x2C7A);
  EXPECT_EQ(dos::disk_position(0), 1);
  stop_text_machine();
  set_disk_change_handler(nullptr);
  set_frontend(nullptr);
  keyboard::reset();
  dos::reset();
}

}  // namespace
}  // namespace host
