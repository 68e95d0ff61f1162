// Key table, joystick buttons, processor check, start-up and the ends.
#include <unistd.h>

#include <csignal>

#include "host/processor.h"
#include "tests/player/player_fixture.h"

namespace {

using Services = PlayerTest;

TEST_F(Services, KeyTableHalvesAndTheHeldKeyTest) {
  INSTALL_KEY();
  EXPECT_TRUE(KBHIT());
  host::keyboard::push_scan(0xE0);
  host::keyboard::push_scan(0x4D);  // the separate Right key
  EXPECT_EQ(KEYBOARD[128 + 0x4D], 0);
  EXPECT_EQ(TOKENFLG, 0);
  EXPECT_TRUE(KBHIT());             // the upper half does not count
  host::keyboard::push_scan(0x1C);  // Enter
  EXPECT_FALSE(KBHIT());
  host::keyboard::push_scan(0x9C);
  EXPECT_TRUE(KBHIT());
  host::keyboard::push_scan(0xE0);
  EXPECT_EQ(TOKENFLG, 0xFF);
  host::keyboard::push_scan(0xCD);
  EXPECT_EQ(KEYBOARD[128 + 0x4D], 0xFF);
  REMOVE_KEY();
  host::keyboard::push_scan(0x1C);
  EXPECT_TRUE(KBHIT());  // no handler: the key table does not hear it
}

TEST_F(Services, JoystickButtonsAreReadOnceAtStartUp) {
  RAWJOYREAD();  // no game port: released
  EXPECT_EQ(KEYBOARD[0x75], 0xFF);
  EXPECT_EQ(KEYBOARD[0x76], 0xFF);
  EXPECT_TRUE(KBHIT());
  host::player_machine::set_game_port(0xDC);  // axes settled, button 2 pressed
  RAWJOYREAD();
  EXPECT_EQ(KEYBOARD[0x75], 0xFF);
  EXPECT_EQ(KEYBOARD[0x76], 0);
  EXPECT_FALSE(KBHIT());  // a held button ends every wait
}

TEST_F(Services, ProcessorClasses) {
  using host::processor::Cpu;
  struct Case {
    Cpu cpu;
    std::uint16_t f86, f286, f386, f486;
  };
  const Case cases[] = {{Cpu::k8086, 1, 0, 0, 0},
                        {Cpu::k286, 0, 1, 0, 0},
                        {Cpu::k386, 0, 0, 1, 0},
                        {Cpu::k486, 0, 0, 1, 1}};
  for (const Case& c : cases) {
    host::processor::set_cpu(c.cpu);
    CHECK386();
    EXPECT_EQ(FLAG_86, c.f86);
    EXPECT_EQ(FLAG_286, c.f286);
    EXPECT_EQ(FLAG_386, c.f386);
    EXPECT_EQ(FLAG_486, c.f486);
  }
}

TEST_F(Services, StartUpTakesModeThirteenAndTheKeyboard) {
  INSTALL_LIB();
  EXPECT_EQ(host::bios::video_mode(), 0x13);
  host::keyboard::push_scan(0x01);
  EXPECT_FALSE(KBHIT());
  EXPECT_EQ(FLAG_386, 1);
  // Already in mode 13h: the screen and its colours stay.
  host::vga::frame_buffer()[5] = 9;
  host::vga::out_port(0x3C8, 0);
  host::vga::out_port(0x3C9, 33);
  INSTALL_LIB();
  EXPECT_EQ(host::vga::frame_buffer()[5], 9);
  EXPECT_EQ(host::vga::dac()[0][0], 33);
}

TEST_F(Services, AnEightySixIsRefused) {
  host::processor::set_cpu(host::processor::Cpu::k8086);
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    INSTALL_LIB();
  } catch (const ProgramEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "You must have at least an 80286 processor\r\n");
  EXPECT_EQ(host::bios::video_mode(), 3);
  host::keyboard::push_scan(0x01);
  EXPECT_TRUE(KBHIT());  // the handler is gone
}

// A divide fault after start-up ends the program with DOS's message and
// exit code, as the divide-error vector did. (The fault is raised: a real
// division by zero is caught by the undefined-behaviour checks first.)
TEST_F(Services, ADivideFaultEndsWithTheDivideMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        INSTALL_LIB();
        SET_PLAYER_EXIT_HOOK(nullptr);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
        ::raise(SIGFPE);
      },
      ::testing::ExitedWithCode(255), "Divide overflow error");
}

TEST_F(Services, AnEmptyCommandTailIsAnError) {
  drive_c();
  const std::uint8_t tail[2] = {0, 0x0D};
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    START(tail);
  } catch (const ProgramEnded& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in script - You can figure out why yourself.\n");
  EXPECT_EQ(host::bios::video_mode(), 3);
  EXPECT_FALSE(host::player_machine::timer_hooked());  // the stand-in tick ended too
}

TEST_F(Services, TheEndOfAnAnimationErrorHandsTheTextScreenOn) {
  host::bios::set_video_mode(2);
  const char message[] = "Bad .flc file.";
  std::uint8_t* cells = host::bios::segment_memory(host::bios::kColorTextSegment);
  for (std::size_t i = 0; i + 1 < sizeof message; ++i)
    cells[i * 2] = static_cast<std::uint8_t>(message[i]);
  testing::internal::CaptureStdout();
  EXPECT_THROW(EXIT(1), ProgramEnded);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad .flc file.\n");
}

}  // namespace
