// The table file's reader and writer. toml++ reports parse errors through
// its result here (no exceptions), so nothing of the parser escapes.
#define TOML_EXCEPTIONS 0
#include "installer/game_table_reader.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace game_table {

namespace {

constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;
constexpr std::int64_t kMaxMemory = 655360;

struct WhenName {
  CopyWhen when;
  const char* name;
};
constexpr WhenName kWhenNames[] = {{CopyWhen::kAlways, "always"},
                                   {CopyWhen::kFull, "full"},
                                   {CopyWhen::kFullOrMedium, "full-or-medium"},
                                   {CopyWhen::kConfigured, "configured"}};
constexpr const char* kCpuKeys[4] = {"86", "286", "386", "486"};

int line_of(const toml::node* node, int fallback) {
  if (node == nullptr) return fallback;
  const int line = static_cast<int>(node->source().begin.line);
  return line > 0 ? line : fallback;
}

std::string indexed(const std::string& path, const char* key, std::size_t i) {
  return path + (path.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]";
}

bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
  });
}

// One TOML table being read: hands out its values, notes the keys taken,
// and refuses the keys nobody asked for.
class Section {
 public:
  Section(const toml::table& table, std::string path, Problem& problem)
      : table_(table), path_(std::move(path)), problem_(problem) {}

  const std::string& path() const { return path_; }
  int line() const { return line_of(&table_, 1); }

  bool fail(const toml::node* at, const std::string& key, const std::string& why) {
    problem_.line = line_of(at, line());
    problem_.key = key.empty() ? path_ : key;
    problem_.why = why;
    return false;
  }
  std::string key_path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  const toml::node* find(const char* key) {
    taken_.insert(key);
    return table_.get(key);
  }
  bool missing(const char* key) { return fail(nullptr, key_path(key), "missing"); }

  bool text(const char* key, std::string& out, bool required, std::size_t max_length) {
    const toml::node* node = find(key);
    if (node == nullptr) return !required || missing(key);
    const auto* value = node->as_string();
    if (value == nullptr) return fail(node, key_path(key), "wants a text in quotes");
    return text_value(node, key_path(key), value->get(), out, max_length);
  }
  bool text_value(const toml::node* node, const std::string& key, const std::string& value,
                  std::string& out, std::size_t max_length) {
    if (!printable(value)) return fail(node, key, "only printable ASCII characters can be shown");
    if (value.size() > max_length) {
      return fail(node, key,
                  "longer than " + std::to_string(max_length) + " characters (" +
                      std::to_string(value.size()) + ")");
    }
    out = value;
    return true;
  }
  bool name(const char* key, std::string& out, bool required) {
    if (!text(key, out, required, 12)) return false;
    if (out.empty() && !required) return true;
    if (!valid_dos_name(out))
      return fail(find(key), key_path(key), "\"" + out + "\" is no 8.3 DOS file name");
    return true;
  }
  bool integer(const char* key, std::int64_t& out, bool required, std::int64_t low,
               std::int64_t high) {
    const toml::node* node = find(key);
    if (node == nullptr) return !required || missing(key);
    return integer_value(node, key_path(key), out, low, high);
  }
  bool integer_value(const toml::node* node, const std::string& key, std::int64_t& out,
                     std::int64_t low, std::int64_t high) {
    const auto* value = node->as_integer();
    if (value == nullptr) return fail(node, key, "wants a whole number");
    if (value->get() < low || value->get() > high) {
      return fail(node, key,
                  "wants a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    out = value->get();
    return true;
  }
  bool boolean(const char* key, bool& out) {
    const toml::node* node = find(key);
    if (node == nullptr) return true;
    const auto* value = node->as_boolean();
    if (value == nullptr) return fail(node, key_path(key), "wants true or false");
    out = value->get();
    return true;
  }
  // An array; null with `ok` false when it has another kind, null with `ok`
  // true when it is missing and may be.
  const toml::array* array(const char* key, bool required, bool& ok) {
    const toml::node* node = find(key);
    ok = true;
    if (node == nullptr) {
      if (required) ok = missing(key);
      return nullptr;
    }
    const toml::array* value = node->as_array();
    if (value == nullptr) ok = fail(node, key_path(key), "wants a list in [ ]");
    return value;
  }
  const toml::table* table(const char* key, bool required, bool& ok) {
    const toml::node* node = find(key);
    ok = true;
    if (node == nullptr) {
      if (required) ok = missing(key);
      return nullptr;
    }
    const toml::table* value = node->as_table();
    if (value == nullptr) ok = fail(node, key_path(key), "wants a table");
    return value;
  }
  // Every key of the table was asked for.
  bool finish() {
    for (const auto& [key, node] : table_) {
      if (taken_.count(std::string(key.str())) == 0)
        return fail(&node, key_path(std::string(key.str()).c_str()), "no such key");
    }
    return true;
  }

 private:
  const toml::table& table_;
  std::string path_;
  Problem& problem_;
  std::set<std::string> taken_;
};

// Each element of a list as a table of its own.
template <typename Each>
bool each_table(Section& parent, const toml::array& list, const char* key, Problem& problem,
                Each&& each) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const toml::table* element = list[i].as_table();
    const std::string path = indexed(parent.path(), key, i);
    if (element == nullptr) return parent.fail(&list[i], path, "wants a table { ... }");
    Section section(*element, path, problem);
    if (!each(section) || !section.finish()) return false;
  }
  return true;
}

bool read_texts(Section& s, const char* key, std::vector<std::string>& out, bool required,
                std::size_t max_count, std::size_t max_length) {
  bool ok = true;
  const toml::array* list = s.array(key, required, ok);
  if (!ok || list == nullptr) return ok;
  if (list->empty() || list->size() > max_count) {
    return s.fail(
        list, s.key_path(key),
        "wants 1 to " + std::to_string(max_count) + " texts, not " + std::to_string(list->size()));
  }
  out.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto* value = (*list)[i].as_string();
    const std::string path = indexed(s.path(), key, i);
    if (value == nullptr) return s.fail(&(*list)[i], path, "wants a text in quotes");
    std::string text;
    if (!s.text_value(&(*list)[i], path, value->get(), text, max_length)) return false;
    out.push_back(text);
  }
  return true;
}

int field_index(const Table& t, const std::string& name) {
  const auto at = std::find(t.fields.begin(), t.fields.end(), name);
  return at == t.fields.end() ? -1 : static_cast<int>(at - t.fields.begin());
}

bool read_field(Section& s, const Table& t, const char* key, int& out, bool required) {
  std::string name;
  if (!s.text(key, name, required, 40)) return false;
  if (name.empty() && !required) return true;
  out = field_index(t, name);
  if (out < 0)
    return s.fail(s.find(key), s.key_path(key), "no field \"" + name + "\" in config.fields");
  return true;
}

bool read_sizes(Section& root, Table& t, Problem& problem) {
  bool ok = true;
  const toml::array* list = root.array("size", true, ok);
  if (!ok) return false;
  if (list->empty() || list->size() > kMaxSizes)
    return root.fail(list, "size", "wants 1 to 3 sizes ([[size]] tables)");
  t.sizes.clear();
  return each_table(root, *list, "size", problem, [&](Section& s) {
    SizeItem size;
    std::int64_t number = 0;
    std::int64_t bytes = kBytesUnknown;
    if (!s.integer("number", number, true, 1, 3) ||
        !s.text("text", size.text, true, kMenuTextWidth + 8) ||
        !s.integer("bytes", bytes, false, 0, kMaxBytes) || !s.name("marker", size.marker, false) ||
        !s.name("start_file", size.start_source, false)) {
      return false;
    }
    size.number = static_cast<int>(number);
    size.bytes = bytes;
    t.sizes.push_back(size);
    return true;
  });
}

bool read_options(Section& menu, Menu& m, Problem& problem) {
  bool ok = true;
  const toml::array* list = menu.array("options", true, ok);
  if (!ok) return false;
  return each_table(menu, *list, "options", problem, [&](Section& s) {
    Option option;
    std::int64_t value = 0;
    if (!s.integer("value", value, true, 0, 0xFFFF) || !s.boolean("grey", option.grey) ||
        !s.text("name", option.name, true, kNameWidth)) {
      return false;
    }
    option.value = static_cast<std::uint16_t>(value);
    m.options.push_back(option);
    return true;
  });
}

bool read_config(Section& root, Table& t, Problem& problem) {
  bool ok = true;
  const toml::table* table = root.table("config", true, ok);
  if (!ok) return false;
  Section c(*table, "config", problem);
  std::int64_t size = 0;
  if (!c.name("file", t.config_file, true) || !c.integer("size", size, true, 2, kMaxRecordBytes) ||
      !read_texts(c, "fields", t.fields, true, kMaxFields, 40) ||
      !read_texts(c, "devices", t.devices, false, kMaxDevices, kDeviceWidth)) {
    return false;
  }
  t.record_size = static_cast<int>(size);
  const toml::array* screens = c.array("screen", false, ok);
  if (!ok) return false;
  t.screens.clear();
  if (screens != nullptr && screens->size() > kMaxScreens)
    return c.fail(screens, "config.screen", "wants at most 4 screens");
  if (screens != nullptr && !each_table(c, *screens, "screen", problem, [&](Section& s) {
        bool fine = true;
        const toml::array* menus = s.array("menu", true, fine);
        if (!fine) return false;
        Screen screen;
        fine = each_table(s, *menus, "menu", problem, [&](Section& ms) {
          Menu m;
          std::int64_t x = 0;
          std::int64_t y = 0;
          std::int64_t value = 0;
          if (!ms.text("heading", m.heading, true, kNameWidth) ||
              !ms.integer("x", x, true, 0, kMenuColumns) ||
              !ms.integer("y", y, true, 0, kMenuRows) ||
              !read_field(ms, t, "field", m.field, true) || !read_options(ms, m, problem) ||
              !read_field(ms, t, "depends_on", m.depends_on, false) ||
              !ms.integer("depends_value", value, m.depends_on >= 0, 0, 0xFFFF)) {
            return false;
          }
          if (m.depends_on < 0 && ms.find("depends_value") != nullptr)
            return ms.fail(ms.find("depends_value"), ms.key_path("depends_value"),
                           "given without depends_on");
          m.x = static_cast<int>(x);
          m.y = static_cast<int>(y);
          m.depends_value = static_cast<std::uint16_t>(value);
          screen.menus.push_back(m);
          return true;
        });
        if (fine) t.screens.push_back(screen);
        return fine;
      })) {
    return false;
  }
  return c.finish();
}

bool read_closing(Section& root, Table& t, Problem& problem) {
  bool ok = true;
  const toml::table* table = root.table("closing", true, ok);
  if (!ok) return false;
  Section c(*table, "closing", problem);
  if (!read_field(c, t, "device_field", t.device_field, true)) return false;
  const toml::array* variants = c.array("variants", false, ok);
  if (!ok) return false;
  t.variants.clear();
  if (variants != nullptr && !each_table(c, *variants, "variants", problem, [&](Section& s) {
        std::int64_t value = 0;
        std::string letter;
        if (!s.integer("value", value, true, 0, 0xFFFF) || !s.text("letter", letter, true, 1))
          return false;
        if (letter.size() != 1 || !valid_dos_name(letter))
          return s.fail(s.find("letter"), s.key_path("letter"), "wants one letter or digit");
        t.variants.push_back({static_cast<std::uint16_t>(value), letter[0]});
        return true;
      })) {
    return false;
  }
  const toml::array* copies = c.array("copies", false, ok);
  if (!ok) return false;
  t.copies.clear();
  if (copies != nullptr && !each_table(c, *copies, "copies", problem, [&](Section& s) {
        Copy copy;
        std::string when = "always";
        if (!s.text("source", copy.source, true, 11) ||
            !s.name("installed", copy.installed, true) || !s.text("when", when, false, 20)) {
          return false;
        }
        if (!valid_dos_name("a" + copy.source))
          return s.fail(s.find("source"), s.key_path("source"),
                        "\"" + copy.source + "\" after a variant letter is no 8.3 DOS file name");
        const auto* found = std::find_if(std::begin(kWhenNames), std::end(kWhenNames),
                                         [&](const WhenName& w) { return when == w.name; });
        if (found == std::end(kWhenNames))
          return s.fail(s.find("when"), s.key_path("when"),
                        "wants always, full, full-or-medium or configured");
        copy.when = found->when;
        t.copies.push_back(copy);
        return true;
      })) {
    return false;
  }
  if (!c.name("preference_file", t.preference_file, false)) return false;
  const toml::table* preferences = c.table("preferences", false, ok);
  if (!ok) return false;
  for (std::string& source : t.preference_sources) source.clear();
  if (preferences != nullptr) {
    Section p(*preferences, "closing.preferences", problem);
    for (int i = 0; i < 4; ++i) {
      if (!p.name(kCpuKeys[i], t.preference_sources[i], false)) return false;
    }
    if (!p.finish()) return false;
  }
  if (!c.name("start_file", t.start_file, false) ||
      !c.text("start_command", t.start_command, true, kCommandWidth)) {
    return false;
  }
  return c.finish();
}

bool read_update(Section& root, Table& t, Problem& problem) {
  bool ok = true;
  const toml::table* table = root.table("update", true, ok);
  if (!ok) return false;
  Section u(*table, "update", problem);
  std::int64_t memory = 0;
  if (!u.text("text", t.update_text, true, kMenuTextWidth) ||
      !u.integer("memory_needed", memory, true, 0, kMaxMemory)) {
    return false;
  }
  t.update_memory = static_cast<std::int32_t>(memory);
  return u.finish();
}

// Checks between entries; `problem` keys name the entry at fault, lines are
// the file's where the reader has one.
struct Checker {
  const Table& t;
  Problem& problem;
  bool fail(const std::string& key, const std::string& why) {
    problem.key = key;
    problem.why = why;
    return false;
  }
};

bool dos_directory(const std::string& path) {
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      path[2] != '\\')
    return false;
  if (path.size() == 3) return true;
  std::size_t start = 3;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (!valid_dos_name(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool valid_command(const std::string& command) {
  return !command.empty() && command.find('.') == std::string::npos && valid_dos_name(command);
}

}  // namespace

bool valid_dos_name(std::string_view name) {
  static constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 &&
          kSpecial.find(c) == std::string_view::npos)
        return false;
    }
  }
  std::string upper(base);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::set<std::string> kDevices = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                                 "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  return kDevices.count(upper) == 0;
}

std::string size_menu_text(const SizeItem& size) {
  std::string text = size.text;
  const std::size_t at = text.find(kMegabytesMark);
  if (at == std::string::npos || size.bytes < 0) return text;
  char megabytes[32];
  const std::int64_t hundredths = size.bytes / 10000;
  std::snprintf(megabytes, sizeof megabytes, "%lld.%02lld",
                static_cast<long long>(hundredths / 100), static_cast<long long>(hundredths % 100));
  return text.replace(at, std::string_view(kMegabytesMark).size(), megabytes);
}

std::string describe(const std::string& file_name, const Problem& problem) {
  std::string line = file_name + ":" + std::to_string(problem.line) + ": ";
  if (!problem.key.empty()) line += problem.key + ": ";
  line += problem.why;
  // One line, whatever the file's keys or the parser's words hold.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

bool check_table(const Table& t, Problem& problem, const ReadOptions& options) {
  Checker c{t, problem};
  const auto title_ok = [&](const std::vector<std::string>& lines, const char* key) {
    if (lines.empty() || lines.size() > kMaxTitleLines) return c.fail(key, "wants 1 to 3 lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].size() > kTitleWidth || !printable(lines[i]))
        return c.fail(indexed("", key, i), "wider than the title box (74 characters)");
    }
    return true;
  };
  if (t.game_name.empty() || t.game_name.size() > kGameNameWidth)
    return c.fail("game_name", "wants 1 to 40 characters");
  if (!title_ok(t.title, "title") || !title_ok(t.update_title, "update_title")) return false;
  if (!valid_dos_name(t.detection_file)) return c.fail("detection_file", "no 8.3 DOS file name");
  if (t.default_target.size() > kTargetWidth || !dos_directory(t.default_target))
    return c.fail("default_target",
                  "wants a DOS directory such as C:\\GAMES\\RACE (63 characters at most)");

  std::set<int> numbers;
  for (std::size_t i = 0; i < t.sizes.size(); ++i) {
    const SizeItem& size = t.sizes[i];
    const std::string key = indexed("", "size", i);
    if (!numbers.insert(size.number).second)
      return c.fail(key + ".number", "size " + std::to_string(size.number) + " given twice");
    if (size.bytes < 0 && !options.bytes_may_be_missing &&
        size.text.find(kMegabytesMark) != std::string::npos)
      return c.fail(key + ".bytes",
                    "missing: the text shows the megabytes (mkdisks fills them in)");
    const std::string text = size_menu_text(size);
    if (text.empty()) return c.fail(key + ".text", "empty");
    const bool filled_later = size.bytes < 0 && size.text.find(kMegabytesMark) != std::string::npos;
    if (!filled_later && text.size() > kMenuTextWidth)
      return c.fail(key + ".text", "longer than the menu's 63 characters");
  }
  if (t.sizes.empty() || t.sizes.size() > kMaxSizes) return c.fail("size", "wants 1 to 3 sizes");

  if (t.record_size < 2 * static_cast<int>(t.fields.size()) || t.record_size > kMaxRecordBytes)
    return c.fail("config.size", "too small for its " + std::to_string(t.fields.size()) +
                                     " fields of 2 bytes (at most 64 bytes)");
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (t.fields[i].empty()) return c.fail(indexed("config", "fields", i), "empty");
    if (field_index(t, t.fields[i]) != static_cast<int>(i))
      return c.fail(indexed("config", "fields", i), "\"" + t.fields[i] + "\" given twice");
  }
  std::set<int> written;
  for (const Screen& screen : t.screens)
    for (const Menu& m : screen.menus) written.insert(m.field);
  for (std::size_t s = 0; s < t.screens.size(); ++s) {
    const std::string skey = indexed("config", "screen", s);
    int items = 0;
    if (t.screens[s].menus.empty() || t.screens[s].menus.size() > kMaxMenusPerScreen)
      return c.fail(skey, "wants 1 to 8 menus");
    for (std::size_t m = 0; m < t.screens[s].menus.size(); ++m) {
      const Menu& menu = t.screens[s].menus[m];
      const std::string mkey = indexed(skey, "menu", m);
      if (menu.options.empty() || menu.options.size() > kMaxOptions)
        return c.fail(mkey + ".options", "wants 1 to 20 options");
      items += 1 + static_cast<int>(menu.options.size());
      std::size_t widest = menu.heading.size();
      for (const Option& o : menu.options) widest = std::max(widest, o.name.size() + 4);
      if (menu.x + static_cast<int>(widest) > kMenuColumns)
        return c.fail(mkey + ".x", "the menu runs past the dialog's right edge (column 72)");
      if (menu.y + static_cast<int>(menu.options.size()) > kMenuRows)
        return c.fail(mkey + ".y", "the menu runs past the dialog's last row (16)");
      if (menu.field < 0 || menu.field >= static_cast<int>(t.fields.size()))
        return c.fail(mkey + ".field", "no such field");
      if (menu.depends_on >= 0 && written.count(menu.depends_on) == 0)
        return c.fail(mkey + ".depends_on",
                      "no menu writes the field \"" +
                          t.fields[static_cast<std::size_t>(menu.depends_on)] + "\"");
      if (menu.depends_on == menu.field)
        return c.fail(mkey + ".depends_on", "a menu cannot depend on its own field");
    }
    if (items > kScreenItems)
      return c.fail(skey, "more headings and options (" + std::to_string(items) +
                              ") than a dialog holds (44)");
  }

  if (t.device_field < 0 || t.device_field >= static_cast<int>(t.fields.size()))
    return c.fail("closing.device_field", "no such field");
  std::set<int> device_values;
  for (const Screen& screen : t.screens)
    for (const Menu& m : screen.menus)
      if (m.field == t.device_field)
        for (const Option& o : m.options) device_values.insert(o.value);
  std::set<int> variant_values;
  if (t.variants.size() > kMaxVariants) return c.fail("closing.variants", "wants at most 20 rows");
  for (std::size_t i = 0; i < t.variants.size(); ++i) {
    const std::string key = indexed("closing", "variants", i);
    if (device_values.count(t.variants[i].value) == 0)
      return c.fail(key + ".value", "no option of the device field has the value " +
                                        std::to_string(t.variants[i].value));
    if (!variant_values.insert(t.variants[i].value).second)
      return c.fail(key + ".value", "given twice");
  }
  if (t.copies.size() > kMaxCopies) return c.fail("closing.copies", "wants at most 16 rows");
  if (!valid_command(t.start_command))
    return c.fail("closing.start_command", "wants a DOS program name of up to 8 characters");
  return true;
}

bool read_table(std::string_view text, Table& t, Problem& problem, const ReadOptions& options) {
  problem = Problem{};
  if (text.size() > kMaxTableBytes) {
    problem.why = "larger than 64 KiB";
    return false;
  }
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    problem.line = std::max(1, static_cast<int>(error.source().begin.line));
    problem.why = std::string(error.description());
    return false;
  }
  const toml::table& root_table = parsed.table();
  Section root(root_table, "", problem);
  t = Table{};
  if (!root.text("game_name", t.game_name, true, kGameNameWidth) ||
      !read_texts(root, "title", t.title, true, kMaxTitleLines, kTitleWidth) ||
      !read_texts(root, "update_title", t.update_title, false, kMaxTitleLines, kTitleWidth) ||
      !root.name("detection_file", t.detection_file, true) ||
      !root.text("default_target", t.default_target, true, kTargetWidth) ||
      !read_sizes(root, t, problem) || !read_update(root, t, problem) ||
      !read_config(root, t, problem) || !read_closing(root, t, problem) || !root.finish()) {
    return false;
  }
  if (t.update_title.empty()) t.update_title = t.title;
  if (check_table(t, problem, options)) return true;
  // The check names the key; the line is where the reader met it.
  const toml::node_view<const toml::node> at = root_table.at_path(problem.key);
  problem.line = line_of(at.node(), 1);
  if (at.node() == nullptr) {
    const std::size_t cut = problem.key.rfind('.');
    if (cut != std::string::npos)
      problem.line = line_of(root_table.at_path(problem.key.substr(0, cut)).node(), 1);
  }
  return false;
}

// ---- writing -----------------------------------------------------------------

namespace {

std::string quoted(const std::string& text) {
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string text_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + quoted(texts[i]);
  return out + "]";
}

const char* when_name(CopyWhen when) {
  for (const WhenName& w : kWhenNames)
    if (w.when == when) return w.name;
  return "always";
}

}  // namespace

std::string format_table(const Table& t) {
  std::string o;
  auto line = [&o](const std::string& text) { o += text + "\n"; };
  line("# INSTALL.TBL: the game table of the installers (docs/game-table.md).");
  line("# Texts in '...' are taken as written; a backslash is a backslash.");
  line("");
  line("# The game's name in the closing and warning texts.");
  line("game_name = " + quoted(t.game_name));
  line("# The title box: 1 to 3 lines of at most 74 characters.");
  line("title = " + text_list(t.title));
  line("update_title = " + text_list(t.update_title));
  line("# The game counts as installed in a directory holding this file.");
  line("detection_file = " + quoted(t.detection_file));
  line("default_target = " + quoted(t.default_target));
  line("");
  line("# Installation sizes of the main menu, 1 to 3, in menu order. number: the");
  line("# size's digit in the index (1 full, 2 medium, 3 small); text: the menu item");
  line("# ({MB} shows the bytes in megabytes); bytes: space needed (mkdisks fills it");
  line("# in when left out); marker: a file that tells this size in a later run;");
  line("# start_file: copied to closing.start_file.");
  for (const SizeItem& s : t.sizes) {
    line("[[size]]");
    line("number = " + std::to_string(s.number));
    line("text = " + quoted(s.text));
    if (s.bytes >= 0) line("bytes = " + std::to_string(s.bytes));
    if (!s.marker.empty()) line("marker = " + quoted(s.marker));
    if (!s.start_source.empty()) line("start_file = " + quoted(s.start_source));
    line("");
  }
  line("# The update edition: its one menu item, and the free conventional memory");
  line("# below which it warns after the configuration screens.");
  line("[update]");
  line("text = " + quoted(t.update_text));
  line("memory_needed = " + std::to_string(t.update_memory));
  line("");
  line("# The configuration file: its name, its size in bytes and its 16-bit fields");
  line("# in file order; devices: the names the confirmation shows, by the position");
  line("# of the checked option.");
  line("[config]");
  line("file = " + quoted(t.config_file));
  line("size = " + std::to_string(t.record_size));
  line("fields = " + text_list(t.fields));
  if (!t.devices.empty()) line("devices = " + text_list(t.devices));
  line("");
  line("# Each screen is one dialog of menus; a menu is a heading at (x, y) with its");
  line("# options below it, and writes the value of the checked option into its");
  line("# field. A menu with depends_on is shown only while that field holds");
  line("# depends_value.");
  for (const Screen& screen : t.screens) {
    line("[[config.screen]]");
    for (const Menu& m : screen.menus) {
      line("[[config.screen.menu]]");
      line("heading = " + quoted(m.heading));
      line("x = " + std::to_string(m.x));
      line("y = " + std::to_string(m.y));
      line("field = " + quoted(t.fields[static_cast<std::size_t>(m.field)]));
      line("options = [");
      for (const Option& op : m.options) {
        line("  { value = " + std::to_string(op.value) + (op.grey ? ", grey = true" : "") +
             ", name = " + quoted(op.name) + " },");
      }
      line("]");
      if (m.depends_on >= 0) {
        line("depends_on = " + quoted(t.fields[static_cast<std::size_t>(m.depends_on)]));
        line("depends_value = " + std::to_string(m.depends_value));
      }
    }
    line("");
  }
  line("# The closing step. The value of device_field picks a variant letter; each");
  line("# copy takes the letter followed by source to installed, in the game");
  line("# directory, when its condition holds: always, full (size 1),");
  line("# full-or-medium (not size 3), configured (the configuration ran).");
  line("[closing]");
  line("device_field = " + quoted(t.fields[static_cast<std::size_t>(t.device_field)]));
  line("variants = [");
  for (const Variant& v : t.variants) {
    line("  { value = " + std::to_string(v.value) +
         ", letter = " + quoted(std::string(1, v.letter)) + " },");
  }
  line("]");
  line("copies = [");
  for (const Copy& c : t.copies) {
    line("  { source = " + quoted(c.source) + ", installed = " + quoted(c.installed) +
         ", when = " + quoted(when_name(c.when)) + " },");
  }
  line("]");
  line("# After a configuration, unless preference_file exists: the source for the");
  line("# processor found is copied to it. Then the size's start_file is copied to");
  line("# start_file, and the closing text tells to type start_command.");
  if (!t.preference_file.empty()) line("preference_file = " + quoted(t.preference_file));
  if (!t.start_file.empty()) line("start_file = " + quoted(t.start_file));
  line("start_command = " + quoted(t.start_command));
  line("");
  line("[closing.preferences]");
  for (int i = 0; i < 4; ++i) {
    if (!t.preference_sources[i].empty())
      line(std::string("\"") + kCpuKeys[i] + "\" = " + quoted(t.preference_sources[i]));
  }
  return o;
}

}  // namespace game_table
