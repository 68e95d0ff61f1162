#include "player/problems.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/printable.h"

namespace player {
namespace {

std::vector<std::string> g_lines;
bool g_noted = false;

// A DOS error number in words: "file not found", "access denied", ...
std::string dos_error_words(int code) {
  namespace dos = host::dos;
  switch (code) {
    case dos::kFileNotFound:
      return "file not found";
    case dos::kPathNotFound:
      return "path not found";
    case dos::kTooManyOpenFiles:
      return "too many open files";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kInvalidDrive:
      return "invalid drive";
    default:
      return "DOS error " + std::to_string(code);
  }
}

}  // namespace

void note_problem(std::string line) {
  g_noted = true;
  // A show that fails over and over (a long script of missing files) is told once per line kept.
  constexpr std::size_t kMostLines = 20;
  if (g_lines.size() < kMostLines) g_lines.push_back(std::move(line));
}

bool had_problem() {
  return g_noted;
}

void write_problems() {
  for (const std::string& line : g_lines)
    std::fprintf(stderr, "introplay: %s\n", host::printable(line).c_str());
  std::fflush(stderr);
  g_lines.clear();
}

void reset_problems() {
  g_lines.clear();
  g_noted = false;
}

void note_dos_problem(const std::string& name, const char* what) {
  note_problem(name + ": " + what + " (" + dos_error_words(host::dos::last_error()) + ")");
}

}  // namespace player
