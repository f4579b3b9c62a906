/*
 * Keeps the run's one output in gOutput and turns any error code it returns into a printed reason
 * and the end of the process. The output is created first, then written, then committed by one of
 * the two commit functions, which both finish the file before naming it.
 */
#include "yurn/run_output.h"

#include <string>

#include "common/file_error.h"
#include "common/output_file.h"
#include "yurn/run_state.h"

namespace {

OutputFile gOutput;
// Until CreateOutputOrExit sets this, ResultStream answers stdout.
bool gToStandardOutput = false;

void FailIf(int error, const char* message) {
  if (error == 0) return;
  // Reported first, because CleanupExit does not return.
  ReportFileError(gOutput.ShownName(), error);
  CleanupExit(message);
}

void FinishOrExit() {
  int attributeError = 0;
  const int error = gOutput.Finish(AttributesOf(gRun.inputStatus), &attributeError);
  // Attributes the system refuses (some file systems have none) are reported; the data is sound.
  if (attributeError != 0) ReportFileError(gOutput.ShownName(), attributeError);
  FailIf(error, kWriteError);
}

}  // namespace

void CreateOutputOrExit(const char* name) {
  gToStandardOutput = IsStandardStream(name);
  FailIf(gOutput.Open(name), kCreateError);
}

void WriteOutputOrExit(const void* bytes, size_t count) { FailIf(gOutput.Write(bytes, count), kWriteError); }

void CommitOutputOrExit() {
  FinishOrExit();
  FailIf(gOutput.Commit(), kCreateError);
}

bool OutputReplacesAFile() { return gOutput.TargetExists(); }

const char* CommitOutputBesideOrExit(const char* suffix) {
  // Static, so that the returned pointer outlives the call; a later call may overwrite the name.
  static std::string committed;
  FinishOrExit();
  FailIf(gOutput.CommitBeside(suffix, &committed), kCreateError);
  return committed.c_str();
}

void DiscardOutput() { gOutput.Discard(); }

std::FILE* ResultStream() { return gToStandardOutput ? stderr : stdout; }
