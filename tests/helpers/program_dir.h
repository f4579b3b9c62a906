// A test of the built programs in a scratch folder of its own: paths and files in it, and the
// options that run yurn (program "") or yrn and its links (program "yrn", "unyrn", "yrncat")
// there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/run_yurn.h"

// A program built beside yrn: "yrn", "unyrn" or "yrncat".
inline std::string BuiltProgram(const std::string& name) {
  return (std::filesystem::path(YRN_PROGRAM).parent_path() / name).string();
}

class ProgramDirTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Make(const std::string& name, const std::string& bytes) const {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  YurnOptions Here(const std::string& program = "yrn") const {
    YurnOptions options;
    options.workDir = dir_.path().string();
    if (!program.empty()) options.program = BuiltProgram(program);
    options.timeoutSeconds = 120;
    return options;
  }

  ScratchDir dir_;
};

inline void ExpectExit(const YurnRun& run, int code) {
  EXPECT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? ", timed out" : "");
  EXPECT_EQ(run.exitCode, code) << run.err;
}
