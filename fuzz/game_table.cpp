// libFuzzer target for the installers' game table file (INSTALL.TBL).
//
// Any bytes are a table file. The reader either refuses them with a line and
// a reason, or gives a table that passes the table check, and whose written
// text reads back to the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "installer/game_table_reader.h"

namespace {

using fuzz::check;

void try_table(std::string_view text, const game_table::ReadOptions& options) {
  game_table::Table table;
  game_table::Problem problem;
  if (!game_table::read_table(text, table, problem, options)) {
    check(problem.line >= 1);
    check(!problem.why.empty());
    check(game_table::describe("T", problem).find('\n') == std::string::npos);
    return;
  }
  check(game_table::check_table(table, problem, options));
  for (const game_table::SizeItem& size : table.sizes) {
    if (size.bytes >= 0)
      check(game_table::size_menu_text(size).size() <= game_table::kMenuTextWidth);
  }
  game_table::Table again;
  check(game_table::read_table(game_table::format_table(table), again, problem, options));
  check(again == table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try_table(text, {});
  game_table::ReadOptions lenient;
  lenient.bytes_may_be_missing = true;
  try_table(text, lenient);
  return 0;
}
