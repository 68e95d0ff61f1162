#include "orladev/system/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/clock.h"
#include "host/keyboard.h"
#include "tests/orladev/library_state.h"

namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { orladev_test::power_on(); }
  static KeyBuffer buffer_of(const std::vector<int>& keys) {
    KeyBuffer b{};
    for (int k : keys) keys_append_buffer(&b, k);
    return b;
  }
  static std::vector<int> contents(const KeyBuffer& b) {
    return std::vector<int>(b.keys, b.keys + b.count);
  }
};

TEST_F(KeysTest, BiosKeyWordsBecomeKeyCodes) {
  struct Case {
    host::keyboard::KeyWord word;
    int code;
  };
  const Case cases[] = {
      {0x1E61, 0x61},   // a
      {0x1E41, 0x41},   // Shift+a
      {0x1E00, 0x11E},  // Alt+A
      {0x3B00, 0x13B},  // F1
      {0x48E0, 0x148},  // grey Up (E0h character)
      {0x0F00, 0x10F},  // Shift+Tab
      {0x011B, 27},     // Esc
      {0x00E9, 0xE9},   // a character above 7Fh is not sign-extended
  };
  for (const Case& c : cases) host::keyboard::push_key(c.word);
  for (const Case& c : cases) {
    ASSERT_EQ(keys_any(), 1);
    EXPECT_EQ(keys_get(), c.code) << std::hex << c.word;
  }
  EXPECT_EQ(keys_any(), 0);
}

TEST_F(KeysTest, AnyLeavesTheKeyAndFlushEmptiesTheQueue) {
  host::keyboard::push_key(0x1C0D);
  EXPECT_EQ(keys_any(), 1);
  EXPECT_EQ(keys_any(), 1);
  EXPECT_EQ(keys_get(), 13);
  host::keyboard::push_key(0x1E61);
  host::keyboard::push_key(0x3062);
  keys_flush();
  EXPECT_EQ(keys_any(), 0);
}

TEST_F(KeysTest, FixAltGivesTheHotKeyLetter) {
  struct Case {
    int key, fixed;
  };
  const Case cases[] = {
      {0x11E, 'A'},   {0x61, 'A'},    {0x41, 'A'},    {0x132, 'M'},   {0x110, 'Q'},
      {0x119, 'P'},   {0x126, 'L'},   {0x12C, 'Z'},   {0x7A, 'Z'},    {0x11A, 0x11A},
      {0x11D, 0x11D}, {0x127, 0x127}, {0x12B, 0x12B}, {0x133, 0x133}, {0x13B, 0x13B},
      {0x7B, 0x7B},   {0x60, 0x60},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_fix_alt(c.key), c.fixed) << std::hex << c.key;
}

TEST_F(KeysTest, ReadTakesTheOldestKey) {
  KeyBuffer b{};
  EXPECT_EQ(keys_read_buffer(&b), 0);
  EXPECT_EQ(b.count, 0);
  b = buffer_of({1, 2, 3});
  EXPECT_EQ(keys_read_buffer(&b), 1);
  EXPECT_EQ(contents(b), (std::vector<int>{2, 3}));
}

TEST_F(KeysTest, AppendHoldsThirtyTwoKeys) {
  KeyBuffer b{};
  for (int i = 1; i <= 32; ++i) ASSERT_EQ(keys_append_buffer(&b, i), i);
  EXPECT_EQ(keys_append_buffer(&b, 33), 0);
  EXPECT_EQ(b.count, 32);
  EXPECT_EQ(b.keys[31], 32);
  keys_flush_buffer(&b);
  EXPECT_EQ(b.count, 0);
}

TEST_F(KeysTest, InsertPlacesInsideTheHeldKeysOnly) {
  struct Case {
    std::vector<int> held;
    int position;
    int result;
    std::vector<int> after;
  };
  const Case cases[] = {
      {{10, 20, 30}, 1, 2, {10, 99, 20, 30}}, {{10, 20, 30}, 2, 3, {10, 20, 99, 30}},
      {{10, 20, 30}, 0, 0, {10, 20, 30}},     {{10, 20, 30}, 3, 0, {10, 20, 30}},
      {{10, 20, 30}, -1, 0, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    KeyBuffer b = buffer_of(c.held);
    EXPECT_EQ(keys_insert_buffer(&b, 99, c.position), c.result) << c.position;
    EXPECT_EQ(contents(b), c.after) << c.position;
  }
  std::vector<int> full(32, 7);
  KeyBuffer b = buffer_of(full);
  EXPECT_EQ(keys_insert_buffer(&b, 99, 5), 0);
  EXPECT_EQ(contents(b), full);
}

TEST_F(KeysTest, StuffKeepsTheFirstThirtyTwo) {
  std::vector<std::int16_t> list;
  for (int i = 1; i <= 40; ++i) list.push_back(static_cast<std::int16_t>(0x100 + i));
  list.push_back(0);
  KeyBuffer b = buffer_of({5, 6});
  keys_stuff_buffer(&b, list.data());
  EXPECT_EQ(b.count, 32);
  EXPECT_EQ(b.keys[0], 0x101);
  EXPECT_EQ(b.keys[31], 0x120);
  const std::int16_t short_list[] = {9, 8, 0, 7};
  keys_stuff_buffer(&b, short_list);
  EXPECT_EQ(contents(b), (std::vector<int>{9, 8}));
}

TEST_F(KeysTest, FillDropsKeysPastTheCapacity) {
  KeyBuffer b = buffer_of(std::vector<int>(30, 1));
  for (int i = 0; i < 5; ++i)
    host::keyboard::push_key(static_cast<host::keyboard::KeyWord>(0x1E61 + i));
  keys_fill_buffer(&b);
  EXPECT_EQ(b.count, 32);
  EXPECT_EQ(b.keys[30], 0x61);
  EXPECT_EQ(b.keys[31], 0x62);
  EXPECT_EQ(keys_any(), 0) << "the keys that did not fit are read and lost";
}

}  // namespace
