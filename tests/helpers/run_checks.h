// The checks every test of a whole run shares: a run that ends in the program's error line
// (exit code 10, no "Standard Exit.") and a run that succeeds (exit code 0 after "Standard Exit.").
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "helpers/run_yurn.h"

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline void ExpectError(const YurnRun& run, const std::string& message) {
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 10) << run.err;
  EXPECT_TRUE(Contains(run.err, " Error : " + message + "\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "Standard Exit."));
}

inline void ExpectSuccess(const YurnRun& run) {
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "Standard Exit.\n")) << run.err;
}
