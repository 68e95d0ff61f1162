// File selection on the host's DOS world: directories and drives read into
// the lists (never past a slot or an array), the group's construction and
// layout, and a whole file dialog driven by keys and the mouse: filtering,
// directory and drive changes, an empty drive with the critical-error box,
// and the place restored at the end.
#include "orladev/dialog/file_select.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "orladev/dialog/critical.h"

namespace {

namespace dos = host::dos;
namespace fs = std::filesystem;

constexpr int kSlots = 64;
constexpr std::uint8_t kUnused = 0xAA;

class FileSelectTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    root_ = fs::path(::testing::TempDir()) / ("file_select_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* dir : {"a", "b", "e", "c/SUB/DEEP", "c/MANY"})
      fs::create_directories(root_ / dir);
    for (const char* file : {"a/DISK.TXT", "c/A.TXT", "c/B.DAT", "c/averyverylongname.text",
                             "c/SUB/INNER.TXT", "c/SUB/NOTE.DOC"}) {
      std::ofstream(root_ / file) << "x";
    }
    for (int i = 0; i < 50; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.DAT", i);
      std::ofstream(root_ / "c" / "MANY" / name) << "x";
    }
    // A: a changer with one disk and then its empty position; D: is not mapped.
    ASSERT_TRUE(
        dos::configure_drives("A=" + (root_ / "a").string() + "|;B=" + (root_ / "b").string() +
                              ";C=" + (root_ / "c").string() + ";E=" + (root_ / "e").string()));
    ASSERT_TRUE(dos::set_current_drive(2));
    std::memset(files_, kUnused, sizeof files_);
    std::memset(dirs_, kUnused, sizeof dirs_);
  }
  void TearDown() override {
    if (d != nullptr) dialog_destroy(d);
    dialog_restore_critical();
    dialog_wildcard_exits = 0;
    DialogTest::TearDown();
    dos::reset();
    fs::remove_all(root_);
  }

  static std::string place() {
    std::string dir;
    dos::current_directory(dos::kDefaultDrive, dir);
    return std::string(1, static_cast<char>('A' + dos::current_drive())) + ":\\" + dir;
  }
  static std::vector<std::string> names(const DialogList* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->elements; ++i) out.emplace_back(dialog_list_entry(l, i));
    return out;
  }
  static std::set<std::string> as_set(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
  }
  // Every byte past the first `used` slots of an array is still untouched.
  static bool untouched_after(const char (*slots)[DIALOG_NAME_BYTES], int used, int total) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(slots);
    return std::all_of(bytes + used * DIALOG_NAME_BYTES, bytes + total * DIALOG_NAME_BYTES,
                       [](std::uint8_t b) { return b == kUnused; });
  }
  static DialogList list_over(char (*slots)[DIALOG_NAME_BYTES], int capacity) {
    DialogList l{};
    l.list = slots[0];
    l.element_offset = DIALOG_NAME_BYTES;
    l.entry_width = DIALOG_NAME_BYTES - 1;
    l.max_elements = static_cast<std::int16_t>(capacity);
    return l;
  }

  // A file dialog of 8 rows on `path`, with the test's arrays.
  void create(const char* path, int file_capacity = kSlots, int dir_capacity = kSlots) {
    d = dialog_file_create(-1, -1, -1, -1, -1, nullptr, "Pick", 8, "*.*", path, files_[0],
                           file_capacity, dirs_[0], dir_capacity, &ok, &field);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(field, nullptr);
    file_item = &d->item[field->status];
    dir_item = &d->item[field->status + 1];
  }
  DialogList* files() const { return &d->lists[0]; }
  DialogList* dirs() const { return &d->lists[1]; }
  std::string field_text() const { return dialog_read_filename(d, field); }
  // The directory line as the screen shows it.
  std::string shown_directory() const {
    return text_at(d->base_x + d->path_item->x, d->base_y + d->path_item->y, 12);
  }
  // Down presses that bring a fresh directory list's pick to `name`.
  std::string downs_to(const std::string& name) const {
    const auto listed = names(dirs());
    const auto at = std::find(listed.begin(), listed.end(), name);
    EXPECT_NE(at, listed.end()) << name;
    std::string keys;
    for (auto i = listed.begin(); i <= at && i != listed.end(); ++i) keys += "<Down>";
    return keys;
  }
  int dir_index(const std::string& name) const {
    const auto listed = names(dirs());
    return static_cast<int>(std::find(listed.begin(), listed.end(), name) - listed.begin());
  }
  std::string cell_of_dir_entry(int entry) const {
    const DialogList* l = dirs();
    return std::to_string(l->base_x + 1) + " " + std::to_string(l->base_y + entry - l->base_entry);
  }

  fs::path root_;
  char files_[kSlots][DIALOG_NAME_BYTES];
  char dirs_[kSlots][DIALOG_NAME_BYTES];
  DialogBox* d = nullptr;
  DialogItem* ok = nullptr;
  DialogItem* field = nullptr;
  DialogItem* file_item = nullptr;
  DialogItem* dir_item = nullptr;
};

TEST_F(FileSelectTest, ReadDirToListStoresWhatFitsAndNeverMore) {
  struct Case {
    int dirs_only;
    const char* pattern;
    int capacity;
    std::set<std::string> all;  // every name the search finds
  };
  const Case cases[] = {
      {0, "*.*", kSlots, {"A.TXT", "B.DAT", "AVERYV~1.TEX"}},
      {0, "*.TXT", kSlots, {"A.TXT"}},
      {-1, "*.*", kSlots, {"SUB", "MANY"}},
      {-1, "SUB\\*.*", kSlots, {".", "..", "DEEP"}},
      {0, "SUB\\*.*", kSlots, {"INNER.TXT", "NOTE.DOC"}},
      {0, "MANY\\*.*", 20, {}},  // 50 files into 20 slots
      {0, "*.XYZ", kSlots, {}},
      {0, "*.*", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dirs_only << " " << c.pattern << " " << c.capacity);
    std::memset(files_, kUnused, sizeof files_);
    DialogList l = list_over(files_, c.capacity);
    EXPECT_EQ(dialog_read_dir_to_list(c.dirs_only, c.pattern, &l), dos::kNoMoreFiles);
    if (std::string(c.pattern) == "MANY\\*.*") {
      ASSERT_EQ(l.elements, 20);
      for (const std::string& n : names(&l)) EXPECT_EQ(n.size(), 7u) << n;
    } else {
      EXPECT_EQ(as_set(names(&l)), c.capacity > 0 ? c.all : std::set<std::string>{});
    }
    EXPECT_TRUE(untouched_after(files_, l.elements, kSlots));
  }
}

TEST_F(FileSelectTest, DrivesAreListedUpToTheFirstUnmappedOne) {
  create("C:\\");
  const std::vector<std::string> want = {"SUB", "MANY", "A:\\", "B:\\", "C:\\"};
  EXPECT_EQ(as_set(names(dirs())), as_set(want)) << "E: lies beyond the unmapped D:";
  const auto listed = names(dirs());
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(listed.end() - 3, listed.end()),
            (std::vector<std::string>{"A:\\", "B:\\", "C:\\"}))
      << "the drives follow the directories";
  EXPECT_EQ(place(), "C:\\");

  // A full array takes no more drives.
  dialog_destroy(d);
  std::memset(dirs_, kUnused, sizeof dirs_);
  create("C:\\", kSlots, 3);
  EXPECT_EQ(dirs()->elements, 3);
  EXPECT_TRUE(untouched_after(dirs_, 3, kSlots));
}

TEST_F(FileSelectTest, TheGroupIsBuiltAndLaidOutAsAFileDialog) {
  create("C:\\SUB");
  EXPECT_EQ(field->type, DIALOG_FILENAME);
  EXPECT_EQ(field->buf_width, DIALOG_FILENAME_WIDTH);
  EXPECT_EQ(field->keystroke, 'F');
  EXPECT_EQ(file_item->type, DIALOG_FILE_LIST);
  EXPECT_EQ(dir_item->type, DIALOG_DIR_LIST);
  EXPECT_EQ(file_item->keystroke, 'L');
  EXPECT_EQ(dir_item->keystroke, 'D');
  EXPECT_EQ(file_item->status, field->id);
  EXPECT_EQ(dir_item->status, field->id);
  EXPECT_EQ(file_item->buf_id, 0);
  EXPECT_EQ(dir_item->buf_id, 1);
  EXPECT_TRUE(d->status & DIALOG_HAS_FILENAME);
  EXPECT_STREQ(dialog_read_pathname(d), "C:\\SUB");
  EXPECT_EQ(as_set(names(files())), (std::set<std::string>{"INNER.TXT", "NOTE.DOC"}))
      << "the lists show the path given";
  EXPECT_EQ(place(), "C:\\") << "while the program stays where it was";
  EXPECT_EQ(files()->picked_entry, -1);

  dialog_show_all(d);
  const int ul = d->window.ul_x;
  EXPECT_EQ(d->width, DIALOG_FILE_DIALOG_WIDTH);
  EXPECT_EQ(files()->window.ul_x, ul + 2);
  EXPECT_EQ(files()->window.lr_x, ul + 43);
  EXPECT_EQ(dirs()->window.ul_x, ul + 45);
  EXPECT_EQ(dirs()->window.lr_x, ul + 60);
  EXPECT_EQ(files()->window.ul_y, dirs()->window.ul_y);
  EXPECT_EQ(text_at(d->base_x + 1, files()->window.ul_y - 1, 10), "File List:");
  EXPECT_EQ(text_at(dirs()->window.ul_x, files()->window.ul_y - 1, 14), "Drives / Dirs:");
  const std::string first = names(files())[0];
  EXPECT_EQ(text_at(files()->base_x + 1, files()->base_y, static_cast<int>(first.size())), first);
}

TEST_F(FileSelectTest, AddFilenameRefusesADialogWithAListBox) {
  d = make();
  char names_[4][8] = {"ONE", "TWO", "THREE", "FOUR"};
  ASSERT_NE(
      dialog_add_listbased(d, -2, -2, 8, "~Pick: ", nullptr, "~Names:", names_[0], 4, 8, 7, 4, 1),
      nullptr);
  const int items = d->num_items;
  EXPECT_EQ(dialog_add_filename(d, -2, -2, 8, "~File: ", "*.*", "C:\\", files_[0], kSlots, dirs_[0],
                                kSlots),
            nullptr);
  EXPECT_EQ(d->num_items, items);
  EXPECT_EQ(d->path_item, nullptr);
  EXPECT_FALSE(d->status & DIALOG_HAS_FILENAME);
}

TEST_F(FileSelectTest, ManyFilesShowInThreeColumnsAndRightMovesByARow) {
  create("C:\\MANY", 100);
  EXPECT_EQ(files()->elements, 50);
  script("<Tab><Down><Right>");
  when_waiting([&] {
    EXPECT_EQ(files()->picked_entry, 8);
    EXPECT_EQ(field_text(), names(files())[8]);
    int shown = 0;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 8; ++r) {
        const std::string cell = text_at(files()->base_x + 1 + c * 13, files()->base_y + r, 3);
        shown += cell[0] == 'F';
      }
    }
    EXPECT_EQ(shown, 24);
    script("<Esc>");
  });
  dialog_execute(d, nullptr, field, ok);
}

TEST_F(FileSelectTest, APatternFiltersTheFileListOrEndsTheDialog) {
  for (const bool exits : {false, true}) {
    SCOPED_TRACE(exits);
    create("C:\\");
    dialog_wildcard_exits = exits ? 1 : 0;
    script("*.TXT<Enter>");
    bool waited = false;
    when_waiting([&] {
      waited = true;
      EXPECT_EQ(names(files()), std::vector<std::string>{"A.TXT"});
      EXPECT_EQ(field_text(), "*.TXT");
      const int b = field->buf_id;
      EXPECT_EQ(d->buf_select[b], -1) << "the pattern stays selected";
      EXPECT_EQ(d->buf_selbase[b], 0);
      EXPECT_EQ(d->buf_seltarget[b], 5);
      EXPECT_EQ(text_at(files()->base_x + 1, files()->base_y + 1, 5), "     ");
      script("<Esc>");
    });
    DialogItem* result = dialog_execute(d, nullptr, field, ok);
    EXPECT_EQ(waited, !exits);
    EXPECT_EQ(result, exits ? field : d->cancel_item);
    EXPECT_EQ(place(), "C:\\");
    dialog_destroy(d);
    d = nullptr;
  }
}

TEST_F(FileSelectTest, EnterOnADirectoryChangesIntoItAndDotDotComesBack) {
  create("C:\\");
  script("<Tab><Tab>" + downs_to("SUB"));
  when_waiting([&] {
    ASSERT_EQ(field_text(), "SUB");
    script("<Enter>");
    when_waiting([&] {
      EXPECT_STREQ(dialog_read_pathname(d), "C:\\SUB");
      EXPECT_EQ(shown_directory(), "C:\\SUB      ");
      EXPECT_EQ(place(), "C:\\SUB");
      EXPECT_EQ(field_text(), "*.*");
      EXPECT_EQ(d->buf_cursor[field->buf_id], 0);
      const auto listed = names(dirs());
      ASSERT_GE(listed.size(), 4u);
      EXPECT_EQ(listed[0], ".");
      EXPECT_EQ(listed[1], "..");
      EXPECT_EQ(listed[2], "DEEP");
      EXPECT_EQ(listed[3], "A:\\");
      EXPECT_EQ(as_set(names(files())), (std::set<std::string>{"INNER.TXT", "NOTE.DOC"}));
      EXPECT_EQ(dirs()->picked_entry, -1);
      script("<Down><Down><Enter>");  // ".."
      when_waiting([&] {
        EXPECT_STREQ(dialog_read_pathname(d), "C:\\");
        EXPECT_EQ(shown_directory(), "C:\\         ") << "the longer text was blanked out";
        EXPECT_EQ(as_set(names(files())),
                  (std::set<std::string>{"A.TXT", "B.DAT", "AVERYV~1.TEX"}));
        script(downs_to("SUB") + "<Enter><Tab><Tab><Tab>INNER.TXT<Enter>");
      });
    });
  });
  DialogItem* result = dialog_execute(d, nullptr, field, ok);
  EXPECT_EQ(result, field);
  EXPECT_STREQ(dialog_read_filepath(d, field), "C:\\SUB\\INNER.TXT");
  EXPECT_EQ(place(), "C:\\") << "the place before the dialog is back";
}

TEST_F(FileSelectTest, DoubleClickOnADirectoryChangesIntoIt) {
  create("C:\\");
  dialog_show_all(d);
  const std::string sub = cell_of_dir_entry(dir_index("SUB"));
  script("<Click " + sub + "><Click " + sub + ">");
  when_waiting([&] {
    EXPECT_STREQ(dialog_read_pathname(d), "C:\\SUB");
    EXPECT_EQ(place(), "C:\\SUB");
    script("<Esc>");
  });
  EXPECT_EQ(dialog_execute(d, nullptr, field, ok), d->cancel_item);
  EXPECT_EQ(place(), "C:\\");
}

TEST_F(FileSelectTest, AnEmptyDriveAsksTheBoxAndFailKeepsThePreviousDrive) {
  dialog_trap_critical();
  ASSERT_TRUE(dos::set_disk_position(0, 1));  // A: empty
  create("C:\\");
  script("<Tab><Tab>" + downs_to("A:\\"));
  when_waiting([&] {
    ASSERT_EQ(field_text(), "A:\\");
    script("<Enter>");
    when_waiting([&] {
      bool box = false;
      for (int y = 0; y < 25; ++y)
        box |= text_at(0, y, 80).find("Drive not ready") != std::string::npos;
      EXPECT_TRUE(box) << user->screen_text();
      script("f");
      when_waiting([&] {
        EXPECT_EQ(dos::current_drive(), 2) << "C: is still current";
        EXPECT_STREQ(dialog_read_pathname(d), "C:\\");
        EXPECT_EQ(as_set(names(files())),
                  (std::set<std::string>{"A.TXT", "B.DAT", "AVERYV~1.TEX"}));
        // With the disk in, Retry goes there.
        script(downs_to("A:\\") + "<Enter>");
        when_waiting([&] {
          dos::set_disk_position(0, 0);
          script("r");
          when_waiting([&] {
            EXPECT_STREQ(dialog_read_pathname(d), "A:\\");
            EXPECT_EQ(names(files()), std::vector<std::string>{"DISK.TXT"});
            script("<Esc>");
          });
        });
      });
    });
  });
  dialog_execute(d, nullptr, field, ok);
  EXPECT_EQ(place(), "C:\\");
}

TEST_F(FileSelectTest, FilepathJoinsTheDirectoryAndTheName) {
  const std::string long_dir = "C:\\" + std::string(69, 'D');  // 72 characters
  const std::string long_name(DIALOG_FILENAME_WIDTH, 'N');
  struct Case {
    std::string dir, name, want;
  };
  const Case cases[] = {
      {"C:\\", "A.TXT", "C:\\A.TXT"},
      {"C:\\SUB", "INNER.TXT", "C:\\SUB\\INNER.TXT"},
      {long_dir, long_name, long_dir + "\\" + long_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    create(c.dir.c_str());
    std::snprintf(dialog_read_string(d, field), DIALOG_BUFFER_CHARS + 1, "%s", c.name.c_str());
    EXPECT_EQ(dialog_read_filepath(d, field), c.want);
    EXPECT_EQ(dialog_read_filename(d, field), c.name);
    dialog_destroy(d);
    d = nullptr;
  }
}

}  // namespace
