// The picture tools run as programs, each test in a scratch folder of its
// own: the fixture makes and removes the folder, runs a tool from the build's
// bin folder and keeps what it wrote on standard error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/png_io.h"

class ToolRunTest : public ::testing::Test {
 protected:
  using Bytes = std::vector<std::uint8_t>;

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kit_tools_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs a tool; returns its exit status and keeps its standard output and
  // error.
  int run(const std::string& tool, const std::string& args) {
    const std::string err = path("stderr.txt");
    const std::string out = path("stdout.txt");
    const std::string cmd =
        std::string(KIT_BIN_DIR) + "/" + tool + " " + args + " 2>" + err + " >" + out;
    const int status = std::system(cmd.c_str());
    std::ifstream in(err);
    stderr_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream printed(out);
    stdout_.assign(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string write_png(const std::string& name, const tools::IndexedImage& image) {
    std::string error;
    EXPECT_TRUE(tools::write_indexed_png(path(name), image, error)) << error;
    return path(name);
  }

  static Bytes read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
  std::string stderr_;
  std::string stdout_;
};
