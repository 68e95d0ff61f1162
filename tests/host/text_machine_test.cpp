#include "host/text_machine.h"

#include <gtest/gtest.h>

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
  s = text_machine_settings(settings::read({}), false, warning);
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
  EXPECT_EQ(warning, "");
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
