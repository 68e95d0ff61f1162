// Program execution: the DOS search rules, the child's place in the DOS
// world, console capture, keys, critical errors and the shared disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/dos.h"
#include "host/frontend.h"
#include "host/frontend/headless.h"
#include "host/keyboard.h"
#include "tests/host/dos_fixture.h"

namespace dos = host::dos;
namespace fs = std::filesystem;

namespace {

std::string g_console;
std::vector<dos::CriticalError> g_critical;

void capture(std::uint8_t c) {
  g_console += static_cast<char>(c);
}

class DosExec : public dos_test::DosWorld {
 protected:
  void SetUp() override {
    DosWorld::SetUp();
    g_console.clear();
    g_critical.clear();
    mkdir("c/bin");
    mkdir("c/game");
    install("c/bin/riverer");
    ASSERT_TRUE(dos::configure_drives("C=" + at("c")));
    dos::set_dos_path("C:\\BIN");
    dos::set_console_output_hook(capture);
  }
  void TearDown() override {
    host::keyboard::reset();
    DosWorld::TearDown();
  }
  // Copies the helper program into the drive (a link out of it would not count).
  void install(const std::string& rel) {
    fs::create_directories(fs::path(at(rel)).parent_path());
    fs::copy_file(DOS_CHILD_HELPER, at(rel), fs::copy_options::overwrite_existing);
  }
  int run(const std::string& program, const std::string& tail) {
    int code = -1;
    EXPECT_TRUE(dos::exec(program, tail, code))
        << program << " " << tail << " error " << dos::last_error();
    return code;
  }
};

TEST_F(DosExec, FindsProgramsByTheDosRules) {
  put("c/bin/DATA.EXE", "MZ not for this host");
  install("c/game/RIVERER.EXE");
  std::string h;
  struct Case {
    const char* name;
    const char* found;  // host path under the test directory, "" = not found
    int error;
  } cases[] = {
      {"RIVERER.EXE", "c/bin/riverer", 0},  // PATH, host name without extension
      {"riverer", "c/bin/riverer", 0},
      {"C:\\BIN\\RIVERER.EXE", "c/bin/riverer", 0},
      {"\\GAME\\riverer.exe", "c/game/RIVERER.EXE", 0},
      {"NOPE.EXE", "", dos::kFileNotFound},
      {"DATA.EXE", "", dos::kBadFormat},  // there, but nothing the host can run
      {"RIVERER.TXT", "", dos::kFileNotFound},
      {"riverer;ls", "", dos::kPathNotFound},  // not a name: nothing runs
      {"", "", dos::kFileNotFound},
  };
  for (const auto& c : cases) {
    bool ok = dos::find_program(c.name, h);
    if (*c.found) {
      ASSERT_TRUE(ok) << c.name;
      EXPECT_EQ(h, at(c.found)) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(dos::last_error(), c.error) << c.name;
    }
  }
  // The current directory comes before the PATH.
  ASSERT_TRUE(dos::change_directory("\\GAME"));
  ASSERT_TRUE(dos::find_program("RIVERER.EXE", h));
  EXPECT_EQ(h, at("c/game/RIVERER.EXE"));
}

TEST_F(DosExec, ConsoleOutputReachesTheHookAndTheExitCodeComesBack) {
  EXPECT_EQ(run("RIVERER.EXE", "print Copying > FILE.DAT 3"), 3);
  EXPECT_EQ(g_console, "Copying > FILE.DAT\r\n");
  EXPECT_EQ(dos::last_exit_code(), 3);
  g_console.clear();
  EXPECT_EQ(run("riverer", "print done 0"), 0);
  EXPECT_EQ(g_console, "done\r\n");
}

TEST_F(DosExec, TheTailIsPassedAsDataNeverToAShell) {
  EXPECT_EQ(run("RIVERER.EXE", "tail A: C:\\VRACE -cml1"), 0);
  EXPECT_EQ(g_console, "[tail A: C:\\VRACE -cml1]\r\n");
  g_console.clear();
  EXPECT_EQ(run("RIVERER.EXE", "print $(echo hi);`id`|x 0"), 0);
  EXPECT_EQ(g_console, "$(echo hi);`id`|x\r\n");
}

// The child joins the parent's DOS world, not its front end: it draws
// nowhere and never replays the parent's key script or writes its snapshot.
TEST_F(DosExec, TheChildGetsTheDosWorldButNotTheFrontEnd) {
  ::setenv("HOSTDOS_KEYS", "<Esc>", 1);
  ::setenv("HOSTDOS_SNAPSHOT", "/tmp/parent-screen.txt", 1);
  ::setenv("HOSTDOS_VIDEO", "term", 1);
  ::setenv("KIT_UNRELATED", "kept", 1);
  const int code = run("RIVERER.EXE",
                       "env HOSTDOS_KEYS HOSTDOS_SNAPSHOT HOSTDOS_VIDEO HOSTDOS_CWD KIT_UNRELATED");
  for (const char* name : {"HOSTDOS_KEYS", "HOSTDOS_SNAPSHOT", "HOSTDOS_VIDEO", "KIT_UNRELATED"})
    ::unsetenv(name);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_console,
            "HOSTDOS_KEYS unset\r\nHOSTDOS_SNAPSHOT unset\r\nHOSTDOS_VIDEO=none\r\n"
            "HOSTDOS_CWD=C:\\\r\nKIT_UNRELATED=kept\r\n");
}

TEST_F(DosExec, ChildStartsInTheParentsDriveAndDirectory) {
  ASSERT_TRUE(dos::change_directory("GAME"));
  EXPECT_EQ(run("RIVERER.EXE", "where"), 0);
  EXPECT_EQ(g_console, "C:\\GAME\r\n");
}

TEST_F(DosExec, KeysNobodyTookGoToTheChild) {
  host::keyboard::push_key(0x1E61);  // 'a'
  EXPECT_EQ(run("RIVERER.EXE", "key 1"), 0);
  EXPECT_EQ(g_console, "KEY 61\r\n");
  g_console.clear();
  host::keyboard::push_key(0x3B00);  // F1: no character, so 00h and the scan code
  EXPECT_EQ(run("RIVERER.EXE", "key 2"), 0);
  EXPECT_EQ(g_console, "KEY 00 3B\r\n");
}

// A child that reads its input waits for the machine's keyboard: the next
// item of the key script goes in for it, as for the parent's own key reads.
TEST_F(DosExec, ScriptedKeysArriveWhileTheParentWaits) {
  auto fe = std::make_unique<host::HeadlessFrontEnd>();
  fe->pause(200 * 1000);  // virtual time passes while the child runs
  fe->key(0x1071);        // 'q'
  host::set_frontend(std::move(fe));
  EXPECT_EQ(run("RIVERER.EXE", "key 1"), 0);
  EXPECT_EQ(g_console, "KEY 71\r\n");
  EXPECT_GE(host::clock().now(), 200u * 1000);
  host::set_frontend(nullptr);
}

// While the parent merely waits for its child, its time is the child's real
// time and the key script waits for the parent to ask for input: a key meant
// for a later screen is neither spent on the child nor typed early.
TEST_F(DosExec, ScriptedKeysWaitUntilTheParentAsks) {
  host::HeadlessFrontEnd* fe = headless_;
  fe->set_idle_timeout(1);  // any wait for input without a key would end it
  int idles = 0;
  fe->set_idle_handler([&] { ++idles; });
  fe->key(0x1071);  // 'q'
  EXPECT_EQ(run("RIVERER.EXE", "print Copying 0"), 0);
  EXPECT_EQ(g_console, "Copying\r\n");
  EXPECT_EQ(fe->steps_left(), 1u);
  EXPECT_EQ(idles, 0);
  EXPECT_GT(host::child_time(), 0u);
  EXPECT_EQ(host::clock().now(), host::child_time());  // no jumps
  EXPECT_EQ(host::keyboard::read_key(), 0x1071);
}

// A prompt the parent raises from the child's output waits for a key: the
// script's next key goes in there, and the key after it stays.
TEST_F(DosExec, APromptRaisedFromTheChildsOutputTakesTheNextKey) {
  host::HeadlessFrontEnd* fe = headless_;
  static std::vector<host::keyboard::KeyWord> answers;
  answers.clear();
  dos::set_console_output_hook([](std::uint8_t c) {
    g_console += static_cast<char>(c);
    if (c == '\n') answers.push_back(host::keyboard::read_key());
  });
  fe->key(0x1E61);  // 'a': for the prompt
  fe->key(0x3062);  // 'b': for a later screen
  EXPECT_EQ(run("RIVERER.EXE", "print Please insert disk 2 0"), 0);
  EXPECT_EQ(answers, std::vector<host::keyboard::KeyWord>{0x1E61});
  EXPECT_EQ(fe->steps_left(), 1u);
}

// A child waiting for a key when the script is used up waits for input as
// the program itself would: the idle handler ends a stuck run.
TEST_F(DosExec, AChildWaitingForAKeyMeetsTheIdleHandler) {
  host::HeadlessFrontEnd* fe = headless_;
  int idles = 0;
  fe->set_idle_timeout(1000 * 1000);
  fe->set_idle_handler([&] {
    ++idles;
    host::keyboard::push_key(0x2C7A);  // 'z'
  });
  EXPECT_EQ(run("RIVERER.EXE", "key 1"), 0);
  EXPECT_EQ(g_console, "KEY 7A\r\n");
  EXPECT_EQ(idles, 1);
  EXPECT_GE(host::clock().now(), host::child_time() + 1000 * 1000);
}

TEST_F(DosExec, MissingProgramIsReported) {
  int code = 0;
  EXPECT_FALSE(dos::exec("NOTHERE.EXE", "", code));
  EXPECT_EQ(dos::last_error(), dos::kFileNotFound);
}

class DosExecDisks : public DosExec {
 protected:
  void SetUp() override {
    DosExec::SetUp();
    put("disk1/ONE.TXT", "first");
    put("disk2/TWO.TXT", "second");
    ASSERT_TRUE(dos::configure_drives("A=" + at("disk1") + "|" + at("disk2") + ";C=" + at("c")));
    ASSERT_TRUE(dos::set_current_drive(2));  // the search for the program itself stays off A:
    dos::set_dos_path("C:\\BIN");
  }
};

TEST_F(DosExecDisks, ParentAndChildSeeTheSameDisk) {
  ASSERT_TRUE(dos::insert_next_disk(0));
  EXPECT_EQ(run("RIVERER.EXE", "disk A"), 0);
  EXPECT_EQ(g_console, "1\r\n");
  g_console.clear();
  EXPECT_EQ(run("RIVERER.EXE", "open A:\\TWO.TXT"), 0);
  EXPECT_EQ(g_console, "OK second\r\n");
}

TEST_F(DosExecDisks, ChildCriticalErrorIsAnsweredByTheParentsHook) {
  ASSERT_TRUE(dos::set_disk_position(0, 2));  // no disk in A:
  dos::set_critical_error_hook([](const dos::CriticalError& e) {
    g_critical.push_back(e);
    dos::set_disk_position(0, 0);  // the user puts disk 1 in
    return dos::CriticalAnswer::kRetry;
  });
  EXPECT_EQ(run("RIVERER.EXE", "open A:\\ONE.TXT"), 0);
  EXPECT_EQ(g_console, "OK first\r\n");
  ASSERT_EQ(g_critical.size(), 1u);
  EXPECT_EQ(g_critical[0].drive, 0);
  EXPECT_EQ(g_critical[0].code, dos::kCriticalNotReady);
}

TEST_F(DosExecDisks, ChildCriticalErrorWithoutParentHookFails) {
  ASSERT_TRUE(dos::set_disk_position(0, 2));
  EXPECT_EQ(run("RIVERER.EXE", "open A:\\ONE.TXT"), 1);
  EXPECT_EQ(g_console, "ERR 21\r\n");
}

TEST_F(DosExecDisks, ParentAbortEndsOnlyTheChild) {
  ASSERT_TRUE(dos::set_disk_position(0, 2));
  dos::set_critical_error_hook(
      [](const dos::CriticalError&) { return dos::CriticalAnswer::kAbort; });
  EXPECT_EQ(run("RIVERER.EXE", "open A:\\ONE.TXT"), dos::kCriticalAbortExitCode);
  EXPECT_EQ(g_console, "");
}

}  // namespace
