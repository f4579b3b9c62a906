// Test helpers that run the built programs and handle their files: a scratch directory removed
// afterwards, whole-file reads and writes, and one run of a program (yurn unless another is
// named) with its exit status, signal and both output streams captured; its standard input may
// come through a pipe, any of its standard streams may be a pseudo-terminal, and a signal may be
// sent to it once a condition holds. The run's peak memory is measured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// Whether a run can be given an address-space limit: not under AddressSanitizer, whose shadow
// memory needs more address space than any limit of the tests (the limit is then not set).
// Nor do a run's peak memory figures mean what they say there: the sanitizer's shadow and
// quarantine grow with the allocations.
#ifdef YURN_SANITIZED
constexpr bool kAddressSpaceLimits = false;
constexpr bool kMemoryFiguresHold = false;
#else
constexpr bool kAddressSpaceLimits = true;
constexpr bool kMemoryFiguresHold = true;
#endif

struct YurnOptions {
  std::string workDir;              // empty: the test's own
  uint64_t addressSpaceLimit = 0;   // bytes; 0: none
  int timeoutSeconds = 300;
  std::optional<std::string> stdinBytes = {};  // written into a pipe on standard input; none: /dev/null
  std::string stdinFile = {};                  // else this file (relative to workDir) on standard input
  int signal = 0;                         // sent once sendSignalWhen returns true (checked every 2 ms)
  std::function<bool()> sendSignalWhen = {};
  bool stdoutClosed = false;    // the program starts with descriptor 1 closed
  bool stderrTerminal = false;  // standard error on a pseudo-terminal, which passes the text as it is
  bool stdinTerminal = false;   // standard input on the same pseudo-terminal (which sends nothing)
  bool stdoutTerminal = false;  // standard output on it too
  std::string program = {};     // the program to run; empty: YURN_PROGRAM
};

struct YurnRun {
  bool exited = false;    // ended through exit (not a signal, not the timeout)
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;        // result stream
  std::string err;        // status stream
  std::string terminal;   // what the pseudo-terminal received, when one was used
  uint64_t peakKiB = 0;   // the largest resident set the program had
};

// Runs the program with the arguments, waiting at most the timeout. The program starts with the
// default action for every signal, whatever the test process ignores. Standard error captured
// on the pseudo-terminal is in err as well as in terminal.
YurnRun RunYurn(const std::vector<std::string>& args, const YurnOptions& options = {});

// The shared data directory (the corpus and the vectors).
std::filesystem::path SharedDir();
