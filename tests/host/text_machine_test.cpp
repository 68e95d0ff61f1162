#include "host/text_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/keyboard.h"

namespace host {
namespace {

class TextMachineSettingsTest : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"HOSTDOS_VIDEO", "HOSTDOS_KEYS",     "HOSTDOS_SNAPSHOT",
                                           "HOSTDOS_IDLE",  "HOSTDOS_ESCDELAY", "HOSTDOS_ASCII",
                                           "HOSTDOS_MOUSE"};
  void SetUp() override {
    for (const char* n : kNames) ::unsetenv(n);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(TextMachineSettingsTest, DefaultsFollowTheTerminal) {
  TextMachineSettings s;
  std::string error;
  ASSERT_TRUE(read_text_machine_settings(s, true, error));
  EXPECT_EQ(s.video, TextMachineSettings::Video::kTerm);
  EXPECT_EQ(s.escape_delay_ms, 25);
  EXPECT_FALSE(s.ascii);
  EXPECT_TRUE(s.mouse);
  EXPECT_EQ(s.idle_seconds, 3600u);
  ASSERT_TRUE(read_text_machine_settings(s, false, error));
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
}

TEST_F(TextMachineSettingsTest, ReadsEverySetting) {
  ::setenv("HOSTDOS_VIDEO", "none", 1);
  ::setenv("HOSTDOS_KEYS", "1<Enter>", 1);
  ::setenv("HOSTDOS_SNAPSHOT", "/tmp/screen.txt", 1);
  ::setenv("HOSTDOS_IDLE", "60", 1);
  ::setenv("HOSTDOS_ESCDELAY", "0", 1);
  ::setenv("HOSTDOS_ASCII", "1", 1);
  ::setenv("HOSTDOS_MOUSE", "off", 1);
  TextMachineSettings s;
  std::string error;
  ASSERT_TRUE(read_text_machine_settings(s, true, error)) << error;
  EXPECT_EQ(s.video, TextMachineSettings::Video::kNone);
  EXPECT_EQ(s.keys, "1<Enter>");
  EXPECT_EQ(s.snapshot, "/tmp/screen.txt");
  EXPECT_EQ(s.idle_seconds, 60u);
  EXPECT_EQ(s.escape_delay_ms, 0);
  EXPECT_TRUE(s.ascii);
  EXPECT_FALSE(s.mouse);
}

TEST_F(TextMachineSettingsTest, RejectsWhatItDoesNotUnderstand) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"HOSTDOS_VIDEO", "sdl"},       {"HOSTDOS_ESCDELAY", "fast"},
                        {"HOSTDOS_ESCDELAY", "-5"},     {"HOSTDOS_ESCDELAY", "99999"},
                        {"HOSTDOS_IDLE", "0"},          {"HOSTDOS_ASCII", "maybe"},
                        {"HOSTDOS_MOUSE", "2"}};
  for (const Case& c : cases) {
    SetUp();
    ::setenv(c.name, c.value, 1);
    TextMachineSettings s;
    std::string error;
    EXPECT_FALSE(read_text_machine_settings(s, false, error)) << c.name << "=" << c.value;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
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
