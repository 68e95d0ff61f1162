#include "tools/diskset/table_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "installer/game_table_reader.h"

namespace table_file {

bool load(const std::string& path, game_table::Table& table, std::string& message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = path + ": cannot be read";
    return false;
  }
  std::string text;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > game_table::kMaxTableBytes) break;
  }
  if (in.bad()) {
    message = path + ": cannot be read";
    return false;
  }
  game_table::Problem problem;
  game_table::ReadOptions options;
  options.bytes_may_be_missing = true;
  if (!game_table::read_table(text, table, problem, options)) {
    message = game_table::describe(path, problem);
    return false;
  }
  return true;
}

bool fill_sizes(game_table::Table& table, const std::vector<SetFile>& files,
                const std::string& path, std::string& message) {
  for (game_table::SizeItem& size : table.sizes) {
    if (size.bytes >= 0) continue;
    const char digit = static_cast<char>('0' + size.number);
    std::uint64_t total = 0;
    for (const SetFile& f : files) {
      if (f.sizes.find(digit) == std::string::npos) continue;
      total += (f.bytes + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
    }
    size.bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(total, 0x7FFFFFFF));
  }
  game_table::Problem problem;
  if (!game_table::check_table(table, problem)) {
    problem.line = 0;
    message = path + ": " + problem.key + ": " + problem.why + " (with the bytes of the set)";
    return false;
  }
  return true;
}

bool write_text(const std::string& path, const std::string& text, std::string& message) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    message = "cannot write " + path;
    return false;
  }
  return true;
}

namespace {

std::string g_temporary;

void remove_temporary() {
  if (!g_temporary.empty()) ::unlink(g_temporary.c_str());
}

}  // namespace

std::string write_temporary(const std::string& text, std::string& message) {
  std::error_code ec;
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / "mkdisks-table-XXXXXX").string();
  if (ec) pattern = "/tmp/mkdisks-table-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    message = "cannot make a temporary file for the table";
    return "";
  }
  ::close(fd);
  if (g_temporary.empty()) std::atexit(remove_temporary);
  remove_temporary();
  g_temporary = pattern;
  if (!write_text(pattern, text, message)) return "";
  return pattern;
}

std::string default_text() {
  return game_table::format_table(game_table::builtin());
}

}  // namespace table_file
