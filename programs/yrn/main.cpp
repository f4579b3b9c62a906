// yrn: compresses files, or restores them, with the conventions of the everyday compressors;
// also started as unyrn (yrn -d) and yrncat (yrn -dc). Arguments, then the run over the files;
// the exit status is 0, 1 for an error, 2 for a warning.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/interrupt_signals.h"
#include "common/memory_limits.h"
#include "common/program_name.h"
#include "common/progress_line.h"
#include "common/standard_streams.h"
#include "yrn/arguments.h"
#include "yrn/help_text.h"
#include "yrn/run_files.h"
#include "yrn/run_report.h"

namespace {

int PrintedToStandardOutput() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? kExitSuccess : kExitError; }

}  // namespace

int main(int argc, char** argv) {
  SetProgramName("yrn");
  KeepStandardStreamsOpen();
  InstallInterruptHandlers();
  ProgressLine_Init(isatty(STDERR_FILENO) == 1);
  YrnSettings settings;
  ApplyProgramName(argv[0], &settings);
  if (const std::string error = ParseYrnArguments(argc, argv, &settings); !error.empty()) {
    std::fprintf(stderr, "yrn: %s\nTry 'yrn --help' for more information.\n", error.c_str());
    return kExitError;
  }
  if (settings.help || settings.version) {
    if (settings.help) PrintYrnHelp(stdout);
    if (settings.version) PrintYrnVersion(stdout);
    return PrintedToStandardOutput();
  }
  // The default budget within the process's limits; the files' buffers are not known here, so
  // only the program's reserve and the half share stand for them.
  return RunFiles(settings, ReadMemoryLimits());
}
