// A temporary DOS world for the host DOS tests: a fresh host directory per
// test, drives mapped into it, everything reset afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/dos.h"
#include "tests/host/headless_machine.h"

namespace dos_test {

class DosWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_ = host_test::power_on_headless();
    std::string templ = (std::filesystem::temp_directory_path() / "dostest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    tmp_ = templ;
  }
  void TearDown() override {
    host::dos::reset();
    std::error_code ec;
    std::filesystem::permissions(tmp_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(tmp_, ec);
  }

  // A host path under the test's directory.
  std::string at(const std::string& rel) const { return tmp_ + "/" + rel; }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(at(rel)); }
  void put(const std::string& rel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << content;
  }
  std::string get(const std::string& rel) const {
    std::ifstream f(at(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(at(rel)); }
  // Maps C: to <tmp>/c (created) and makes it current.
  void map_c() {
    mkdir("c");
    ASSERT_TRUE(host::dos::configure_drives("C=" + at("c")));
  }

  std::string tmp_;
  host::HeadlessFrontEnd* headless_ = nullptr;  // the machine's front end
};

}  // namespace dos_test
