// The code tables built from their length lists equal, code for code, the
// tables printed in the format description.
#include "codec/implode_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/codec/implode_test_support.h"

namespace {

// A code as the description writes it: first bit sent leftmost.
std::string as_text(codec::dcl::Code c) {
  std::string s;
  for (unsigned i = 0; i < c.len; ++i) s += (c.bits >> i) & 1 ? '1' : '0';
  return s;
}

bool is_code(const std::string& s) {
  return !s.empty() && s.find_first_not_of("01") == std::string::npos;
}

// The cells of each markdown table row in `text`, trimmed, with the
// backquotes around code cells removed. An escaped bar (\|) is no cell border.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("|")) continue;
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
        cell += '|';
        ++i;
      } else if (line[i] == '|') {
        const auto b = cell.find_first_not_of(" `");
        const auto e = cell.find_last_not_of(" `");
        cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

TEST(ImplodeCodes, TablesEqualTheFormatDescription) {
  const std::filesystem::path doc =
      std::filesystem::path(KIT_SHARED_DIR) / "formats" / "implode.md";
  if (!std::filesystem::exists(doc)) GTEST_SKIP() << "format description not found at " << doc;
  std::ifstream f(doc);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string text = ss.str();

  const std::size_t t1 = text.find("### Table 1");
  const std::size_t t2 = text.find("### Table 2");
  const std::size_t t3 = text.find("### Table 3");
  const std::size_t t4 = text.find("## 12.");
  ASSERT_TRUE(t1 != std::string::npos && t2 > t1 && t3 > t2 && t4 > t3);

  int rows = 0;
  for (const auto& c : table_rows(text.substr(t1, t2 - t1))) {
    if (c.size() < 6 || c[0].empty() || c[0][0] != 'L') continue;  // | L3 | `011` | 3 | 5 | 0 | 5 |
    const int r = std::stoi(c[0].substr(1));
    EXPECT_EQ(as_text(codec::dcl::kLengthCodes[r]), c[1]) << "length row " << r;
    EXPECT_EQ(codec::dcl::kLengthBase[r], std::stoi(c[3]));
    EXPECT_EQ(codec::dcl::kLengthExtra[r], std::stoi(c[4]));
    ++rows;
  }
  EXPECT_EQ(rows, 16);

  rows = 0;
  for (const auto& c : table_rows(text.substr(t2, t3 - t2))) {
    if (c.size() != 3 || !is_code(c[2])) continue;  // | 22 | 7 | `0100001` |
    const int h = std::stoi(c[0]);
    EXPECT_EQ(as_text(codec::dcl::kDistCodes[h]), c[2]) << "distance high part " << h;
    ++rows;
  }
  EXPECT_EQ(rows, 64);

  rows = 0;
  for (const auto& c : table_rows(text.substr(t3, t4 - t3))) {
    if (c.size() != 5 || !c[0].starts_with("0x")) continue;  // | 0x41 | 65 | `A` | 6 | `100011` |
    const int b = std::stoi(c[1]);
    EXPECT_EQ(as_text(codec::dcl::kLiteralCodes[b]), c[4]) << "literal " << b;
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

TEST(ImplodeCodes, LengthRowHoldsEveryLength) {
  using namespace codec::dcl;
  for (unsigned len = kMinMatch; len <= kEndOfStream; ++len) {
    const unsigned row = length_row(len);
    EXPECT_GE(len, kLengthBase[row]) << len;
    EXPECT_LT(len - kLengthBase[row], 1u << kLengthExtra[row]) << len;
  }
}

}  // namespace
