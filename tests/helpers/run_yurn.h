// Test helpers that run the built yurn program and handle its files: a scratch directory
// removed afterwards, whole-file reads and writes, and one run of the program with its exit
// status, signal and both output streams captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct YurnOptions {
  std::string workDir;              // empty: the test's own
  uint64_t addressSpaceLimit = 0;   // bytes; 0: none
  int timeoutSeconds = 300;
};

struct YurnRun {
  bool exited = false;    // ended through exit (not a signal, not the timeout)
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;        // result stream
  std::string err;        // status stream
};

// Runs YURN_PROGRAM with the arguments (stdin empty), waiting at most the timeout.
YurnRun RunYurn(const std::vector<std::string>& args, const YurnOptions& options = {});

// The shared data directory (the corpus and the vectors).
std::filesystem::path SharedDir();
