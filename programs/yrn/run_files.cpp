/*
 * Drives a whole run: RunFiles checks the settings, loads the precondition, builds the coding
 * setup and passes each name to one FileRun. There Name sorts the name by its kind of file, Folder
 * feeds a folder's entries back into Name, and Take hands what remains to the lister or to a file
 * job. Failures and skips go to one RunReport, whose status is the result. The setup and the
 * FileRun are given pointers into the precondition, so it is filled before they are built and
 * declared ahead of them, to outlive both.
 */
#include "yrn/run_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/file_error.h"
#include "common/progress_line.h"
#include "yrn/coding_setup.h"
#include "yrn/file_job.h"
#include "yrn/input_source.h"
#include "yrn/list_files.h"
#include "yrn/output_checks.h"
#include "yrn/output_names.h"
#include "yrn/whole_input.h"

namespace {

// The bytes go to the coding setup; the status, taken from the opened file, goes to the file jobs.
struct Precondition {
  std::vector<unsigned char> bytes;
  struct stat status = {};
};

bool ReadsStandardInput(const std::vector<const char*>& files) {
  return std::any_of(files.begin(), files.end(), [](const char* name) { return IsStandardStream(name); });
}

// Tests and lists write no output file. Otherwise -c decides first, then -o, and with neither a
// single "-" among the names is enough for true. RunFiles has already put "-" into an empty list,
// so a run without names counts as well.
bool WritesStandardOutput(const YrnSettings& settings, const std::vector<const char*>& files) {
  if (settings.operation == Operation::kTest || settings.operation == Operation::kList) return false;
  if (settings.toStandardOutput) return true;
  if (settings.outputName != nullptr) return IsStandardStream(settings.outputName);
  return ReadsStandardInput(files);
}

// "" or the reason the run cannot start.
std::string RunRefusal(const YrnSettings& settings, const std::vector<const char*>& files) {
  if (settings.toStandardOutput && settings.outputName != nullptr) return "-c and -o together: give one of them";
  if (settings.outputName != nullptr && files.size() > 1) {
    return "-o takes one input, and " + std::to_string(files.size()) + " are given";
  }
  // -f lifts only the terminal checks below; the conflicts above are refused with it too.
  if (settings.force) return "";
  if (settings.operation == Operation::kCompress && WritesStandardOutput(settings, files) && IsTerminal(STDOUT_FILENO)) {
    return "compressed data not written to a terminal (-f forces it; -h for help)";
  }
  if (settings.operation != Operation::kCompress && ReadsStandardInput(files) && IsTerminal(STDIN_FILENO)) {
    return "compressed data not read from a terminal (-f forces it; -h for help)";
  }
  return "";
}

// A folder's entries, in the order of their names.
int FolderEntries(const std::string& folder, std::vector<std::string>* names) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return errno;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared before the loop.
  errno = 0;
  while (const struct dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->push_back(entry->d_name);
  }
  // Saved before closedir, which may set errno itself.
  const int error = errno;
  closedir(directory);
  std::sort(names->begin(), names->end());
  return error;
}

// Keeps what the names of a run share: one meter, one job context and one lister, so that a
// listing's totals cover all of them. meter_ is declared before context_, which is built from it.
class FileRun {
 public:
  FileRun(const YrnSettings& settings, const CodingSetup& setup, const struct stat* precondition, RunReport& report)
      : settings_(settings),
        meter_(ProgressLine_OnTerminal() && settings.verbosity > 0),
        context_{settings, setup, precondition, report, meter_},
        lister_(report) {}

  // inFolder is true only for entries that Folder found. A name from the command line is taken
  // whatever its suffix, but in a folder "a.yrn" is passed over when compressing and "a.txt" when
  // restoring, testing or listing.
  void Name(const std::string& name, bool inFolder) {
    if (IsStandardStream(name.c_str())) {
      Take(name);
      return;
    }
    struct stat status;
    // lstat describes a link itself, where stat would already have followed it and hidden it from
    // the check below.
    if (lstat(name.c_str(), &status) != 0) {
      context_.report.Error(name, std::strerror(errno));
      return;
    }
    if (S_ISLNK(status.st_mode)) {
      if (!settings_.force) {
        context_.report.Warning(name, "is a symbolic link -- ignored (-f follows it)");
        return;
      }
      // status now describes the link's target, so the checks below judge that; a link to nothing
      // ends here as an error.
      if (stat(name.c_str(), &status) != 0) {
        context_.report.Error(name, std::strerror(errno));
        return;
      }
    }
    // Comes before the suffix check, so a subfolder is entered whatever its name.
    if (S_ISDIR(status.st_mode)) {
      if (settings_.recursive) {
        Folder(name);
      } else {
        context_.report.Warning(name, "is a directory -- ignored (-r takes the files in it)");
      }
      return;
    }
    if (!S_ISREG(status.st_mode) && !settings_.force) {
      context_.report.Warning(name, "is not a regular file -- ignored (-f reads it)");
      return;
    }
    // In a folder, what the operation does not apply to is passed over without a word.
    if (inFolder && HasSuffix(name, settings_.suffix) != (settings_.operation != Operation::kCompress)) return;
    Take(name);
  }

  void Finish() {
    if (settings_.operation == Operation::kList) lister_.PrintTotals();
  }

 private:
  void Folder(const std::string& folder) {
    if (settings_.outputName != nullptr) {
      context_.report.Error(folder, "is a directory, and -o takes one input file");
      return;
    }
    std::vector<std::string> names;
    if (const int error = FolderEntries(folder, &names)) {
      context_.report.Error(folder, std::strerror(error));
      // A listing that broke off is an error, but the entries read before that are still worked
      // on.
      if (names.empty()) return;
    }
    // back() needs a name that is not empty, and lstat in Name has already failed on an empty one.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    // With the folder in front, an entry called "-" arrives as "folder/-" and is not taken for
    // standard input. Name calls Folder again for a subfolder, so the depth of the calls follows
    // the depth of the tree.
    for (const std::string& name : names) Name(prefix + name, true);
  }

  void Take(const std::string& name) {
    if (settings_.operation == Operation::kList) {
      lister_.List(name);
    } else {
      RunFileJob(context_, name);
    }
  }

  const YrnSettings& settings_;
  ProgressMeter meter_;
  JobContext context_;
  FileLister lister_;
};

// false when the file cannot be read, which has been reported.
bool ReadPrecondition(const char* name, Precondition* precondition, RunReport& report) {
  InputSource input;
  int error = input.Open(name);
  bool tooLarge = false;
  // No length exceeds UINT64_MAX, so tooLarge stays false and needs no check.
  if (error == 0) error = ReadWholeInput(&input, UINT64_MAX, &precondition->bytes, &tooLarge);
  if (error != 0) {
    report.Error(name, std::strerror(error));
    return false;
  }
  precondition->status = input.Status();
  return true;
}

}  // namespace

int RunFiles(const YrnSettings& settings, const MemoryLimits& limits) {
  RunReport report(settings.verbosity);
  std::vector<const char*> files = settings.files;
  if (files.empty()) files.push_back(kStandardStreamName);
  if (const std::string refusal = RunRefusal(settings, files); !refusal.empty()) {
    report.RunError(refusal);
    return report.ExitStatus();
  }
  Precondition precondition;
  const bool primed = settings.preconditionName != nullptr;
  // A precondition that cannot be read ends the run here, before any input is opened, with the
  // error status that its report has set.
  if (primed && !ReadPrecondition(settings.preconditionName, &precondition, report)) return report.ExitStatus();
  const CodingSetup setup(settings, primed ? &precondition.bytes : nullptr, limits);
  FileRun run(settings, setup, primed ? &precondition.status : nullptr, report);
  for (const char* name : files) run.Name(name, false);
  run.Finish();
  return report.ExitStatus();
}
