// The critical-error box: its message, the buttons DOS allows and where they
// sit, the answers the keys give, the screen and cursor left as they were,
// and its place in the host's critical-error hook.
#include "orladev/dialog/critical.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace {

namespace dos = host::dos;

constexpr int kPageBytes = 80 * 25 * 2;

class CriticalTest : public DialogTest {
 protected:
  void TearDown() override {
    dialog_restore_critical();
    DialogTest::TearDown();
  }

  // Where `needle` first shows on the screen, row by row; y is -1 when nowhere.
  struct Spot {
    int x = -1;
    int y = -1;
  };
  static Spot find(const std::string& needle) {
    for (int y = 0; y < 25; ++y) {
      const std::size_t x = text(0, y, 80).find(needle);
      if (x != std::string::npos) return {static_cast<int>(x), y};
    }
    return {};
  }
  static int row_of(const std::string& needle) { return find(needle).y; }
  // The box's frame columns, read on the message row.
  static void frame_columns(int y, int& left, int& right) {
    const std::string row = text(0, y, 80);
    left = static_cast<int>(row.find('\xB3'));
    right = static_cast<int>(row.rfind('\xB3'));
  }
  static std::vector<std::uint8_t> page() {
    return std::vector<std::uint8_t>(screen, screen + kPageBytes);
  }

  static dos::CriticalAnswer answer_retry(const dos::CriticalError&) {
    return dos::CriticalAnswer::kRetry;
  }
  static dos::CriticalAnswer answer_fail(const dos::CriticalError&) {
    return dos::CriticalAnswer::kFail;
  }
};

struct Layout {
  int ah;
  int code;
  const char* message;
  std::vector<const char*> left_buttons;  // in order from the left
  bool abort_centred;
};

const Layout kLayouts[] = {
    {0x18, 0x02, "Drive not ready error reading device.", {"<Retry>", "<Fail>"}, false},
    {0x39, 0x00, "Write protect error writing device.", {"<Retry>", "<Ignore>", "<Fail>"}, false},
    {0x00, 0x0C, "General error reading device.", {}, true},
    {0x21, 0x0A, "Write fault error writing device.", {"<Ignore>"}, false},
};

TEST_F(CriticalTest, BoxShowsTheMessageAndTheAllowedButtons) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.message);
    when_waiting([&] {
      const int y = row_of(l.message);
      ASSERT_GE(y, 0) << user->screen_text();
      int left = 0, right = 0;
      frame_columns(y, left, right);
      const int message_x = find(l.message).x;
      const int gap_left = message_x - left - 1;
      const int gap_right = right - (message_x + static_cast<int>(std::strlen(l.message)));
      EXPECT_LE(std::abs(gap_left - gap_right), 1) << "the message is centred";
      EXPECT_EQ(ch(left, y - 2), 0xDA) << "a blank line above the message";
      EXPECT_EQ(ch(left, y + 2), 0xC3) << "a blank line below it, then the button row's rule";
      EXPECT_EQ(attr(message_x, y), 0x47);

      const int buttons = y + 3;
      const std::string row = text(0, buttons, 80);
      int x = left + 2;
      for (const char* b : l.left_buttons) {
        EXPECT_EQ(static_cast<int>(row.find(b)), x) << b;
        x += static_cast<int>(std::strlen(b)) + 2;  // the label's ~ counts in the width
      }
      for (const char* b : {"<Retry>", "<Ignore>", "<Fail>"}) {
        const bool offered = std::find_if(l.left_buttons.begin(), l.left_buttons.end(),
                                          [&](const char* o) { return std::strcmp(o, b) == 0; }) !=
                             l.left_buttons.end();
        EXPECT_EQ(row.find(b) != std::string::npos, offered) << b;
      }
      const int abort_x = static_cast<int>(row.find("<Abort>"));
      if (l.abort_centred) {
        EXPECT_LE(std::abs((abort_x - left - 1) - (right - abort_x - 7)), 1) << "Abort centred";
      } else {
        EXPECT_EQ(abort_x, right - 9) << "Abort at the right";
      }
      // The focused button is Retry when it is there, else Abort.
      const int focused = l.left_buttons.empty() || std::strcmp(l.left_buttons[0], "<Retry>") != 0
                              ? abort_x
                              : left + 2;
      for (int c = left + 1; c < right; ++c) {
        if (ch(c, buttons) == '<') {
          EXPECT_EQ(attr(c, buttons) == 0x4F, c == focused) << "column " << c;
        }
      }
      script("<Esc>");
    });
    EXPECT_EQ(DIALOG_CRITICAL_ERROR_HANDLER(l.ah << 8, l.code), CRITICAL_ABORT);
  }
}

TEST_F(CriticalTest, KeysGiveTheAnswers) {
  struct Case {
    int ah;
    int code;
    const char* keys;
    int answer;
  } cases[] = {
      {0x18, 0x02, "<Enter>", CRITICAL_RETRY},
      {0x18, 0x02, "<Esc>", CRITICAL_ABORT},
      {0x18, 0x02, "f", CRITICAL_FAIL},
      {0x18, 0x02, "a", CRITICAL_ABORT},
      {0x18, 0x02, "<Tab><Enter>", CRITICAL_FAIL},
      {0x39, 0x00, "i", CRITICAL_IGNORE},
      {0x39, 0x00, "r", CRITICAL_RETRY},
      {0x39, 0x00, "F", CRITICAL_FAIL},
      {0x00, 0x0C, "<Enter>", CRITICAL_ABORT},
      {0x00, 0x0C, "rif<Esc>", CRITICAL_ABORT},
      {0x28, 0x0B, "<Enter>", CRITICAL_ABORT},
      {0x28, 0x0B, "f", CRITICAL_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    // AL, the drive, and the high byte of DI play no part.
    EXPECT_EQ(DIALOG_CRITICAL_ERROR_HANDLER((c.ah << 8) | 0x01, 0x4700 | c.code), c.answer);
  }
}

TEST_F(CriticalTest, MessageTextsOfEveryCode) {
  const char* texts[] = {"Write protect",
                         "Unknown unit",
                         "Drive not ready",
                         "Unknown command",
                         "Data error",
                         "Bad request structure length",
                         "Seek error",
                         "Unknown format",
                         "Sector not found",
                         "Printer out of paper",
                         "Write fault",
                         "Read fault",
                         "General",
                         "",
                         "",
                         "Invalid disk change",
                         "",
                         ""};
  for (int code = 0; code < static_cast<int>(std::size(texts)); ++code) {
    SCOPED_TRACE(code);
    const std::string message = std::string(texts[code]) + " error writing device.";
    when_waiting([&] {
      const int y = row_of(message);
      ASSERT_GE(y, 0) << user->screen_text();
      if (texts[code][0] == '\0') {
        EXPECT_EQ(ch(find(message).x - 1, y), ' ') << "nothing before the empty text";
      }
      script("<Esc>");
    });
    EXPECT_EQ(DIALOG_CRITICAL_ERROR_HANDLER(0x0100, code), CRITICAL_ABORT);
  }
}

TEST_F(CriticalTest, ScreenCursorAndMemoryAreAsBefore) {
  fill_pattern();
  cursor_set_pos(7, 3);
  cursor_set_size(6, 7);
  const auto before = page();
  const std::int32_t free_before = mem_get_avail();
  for (const char* keys : {"<Enter>", "<Esc>", "f"}) {
    SCOPED_TRACE(keys);
    bool shown = false;
    when_waiting([&] {
      shown = row_of("Drive not ready error reading device.") >= 0;
      EXPECT_NE(page(), before);
      script(keys);
    });
    DIALOG_CRITICAL_ERROR_HANDLER(0x1800, 0x02);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(changed(before, page()).empty()) << "the screen comes back";
    int x = 0, y = 0, start = 0, end = 0;
    cursor_get_pos(&x, &y);
    host::bios::cursor_shape(start, end);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(mem_get_avail(), free_before) << "the box takes no memory";
  }
}

TEST_F(CriticalTest, DialogBrokenIntoKeepsItsEngineState) {
  const DialogMouseCallback mouse = [](int, int, int, int, int) { return 0; };
  const DialogPageCallback paging = [](DialogBox*, DialogItem*, int) { return 0; };
  dialog_mouse_callback = mouse;
  dialog_mouse_callback_flag = 1;
  dialog_page_callback = paging;
  dialog_list_callback_switch = 1;
  dialog_radio_restore = 3;
  dialog_list_stroke_state.list_item = 2;
  script("<Esc>");
  EXPECT_EQ(DIALOG_CRITICAL_ERROR_HANDLER(0x1800, 0x02), CRITICAL_ABORT);
  EXPECT_EQ(dialog_mouse_callback, mouse);
  EXPECT_EQ(dialog_mouse_callback_flag, 1);
  EXPECT_EQ(dialog_page_callback, paging);
  EXPECT_EQ(dialog_list_callback_switch, 1);
  EXPECT_EQ(dialog_radio_restore, 3);
  EXPECT_EQ(dialog_list_stroke_state.list_item, 2);
  dialog_mouse_callback = nullptr;
  dialog_page_callback = nullptr;
  dialog_list_callback_switch = 0;
}

TEST_F(CriticalTest, TrapAndRestoreSwapTheHook) {
  for (int traps : {1, 2}) {
    SCOPED_TRACE(traps);
    dos::set_critical_error_hook(answer_fail);
    for (int i = 0; i < traps; ++i) dialog_trap_critical();
    EXPECT_NE(dos::critical_error_hook(), &answer_fail);
    EXPECT_NE(dos::critical_error_hook(), nullptr);
    dialog_restore_critical();
    EXPECT_EQ(dos::critical_error_hook(), &answer_fail);
    // A second restore does nothing.
    dos::set_critical_error_hook(answer_retry);
    dialog_restore_critical();
    EXPECT_EQ(dos::critical_error_hook(), &answer_retry);
  }
}

TEST_F(CriticalTest, HostErrorIsAnsweredThroughTheBox) {
  dialog_trap_critical();
  struct Case {
    std::uint8_t flags;
    const char* keys;
    dos::CriticalAnswer answer;
  } cases[] = {
      {0x18, "<Enter>", dos::CriticalAnswer::kRetry},
      {0x19, "f", dos::CriticalAnswer::kFail},
      {0x38, "i", dos::CriticalAnswer::kIgnore},
      {0x00, "<Enter>", dos::CriticalAnswer::kAbort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    dos::CriticalError e;
    e.drive = 0;
    e.code = dos::kCriticalNotReady;
    e.flags = c.flags;
    EXPECT_EQ(dos::raise_critical_error(e), c.answer);
  }
}

class CriticalDriveTest : public CriticalTest {
 protected:
  void SetUp() override {
    CriticalTest::SetUp();
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("critical_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "disk1");
    std::filesystem::create_directories(root_ / "c");
    std::ofstream(root_ / "disk1" / "ONE.TXT") << "1";
    ASSERT_TRUE(
        dos::configure_drives("A=" + (root_ / "disk1").string() + "|;C=" + (root_ / "c").string()));
    ASSERT_TRUE(dos::set_current_drive(2));
  }
  void TearDown() override {
    CriticalTest::TearDown();
    dos::reset();
    std::filesystem::remove_all(root_);
  }
  static bool can_open(const char* path) {
    dos::Handle h = -1;
    if (!dos::open(path, dos::Access::kRead, h)) return false;
    dos::close(h);
    return true;
  }
  std::filesystem::path root_;
};

TEST_F(CriticalDriveTest, EmptyDriveAsksTheBoxAndTheAnswerReachesTheCall) {
  dialog_trap_critical();
  const int empty = dos::disk_positions(0) - 1;
  ASSERT_GT(empty, 0);

  // Fail: the call fails with "drive not ready".
  ASSERT_TRUE(dos::set_disk_position(0, empty));
  script("f");
  EXPECT_FALSE(can_open("A:\\ONE.TXT"));
  EXPECT_EQ(dos::last_error(), dos::kDriveNotReady);

  // Retry after the disk went in: the call goes through.
  int asked = 0;
  when_waiting([&] {
    ++asked;
    EXPECT_GE(row_of("Drive not ready error reading device."), 0);
    EXPECT_GE(row_of("<Ignore>"), 0) << "a disk call allows every answer";
    dos::set_disk_position(0, 0);
    script("r");
  });
  EXPECT_TRUE(can_open("A:\\ONE.TXT"));
  EXPECT_EQ(asked, 1);

  // Once restored, the box is out of the way.
  dialog_restore_critical();
  EXPECT_EQ(dos::critical_error_hook(), nullptr);
  ASSERT_TRUE(dos::set_disk_position(0, empty));
  EXPECT_FALSE(can_open("A:\\ONE.TXT"));
}

}  // namespace
