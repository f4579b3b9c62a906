/*
 * Carries one named input through compressing, restoring or testing, and settles what becomes of
 * its output. The order matters: the name is chosen first, the input is opened so that its
 * identity can be compared with the output's, and only then is an output opened. The codec writes
 * through a ByteSink, and its result decides between discarding and committing. Removing the input
 * comes last, so an earlier failure returns with the input still in place.
 */
#include "yrn/file_job.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/file_attributes.h"
#include "common/file_error.h"
#include "common/output_file.h"
#include "yrn/byte_sink.h"
#include "yrn/compress_input.h"
#include "yrn/output_checks.h"
#include "yrn/output_names.h"
#include "yrn/restore_input.h"

namespace {

bool IsStandardInputName(const std::string& name) { return name == kStandardStreamName; }

// The output's name for an input, "-" for standard output, or none: an error has been reported.
std::optional<std::string> OutputNameFor(const JobContext& context, const std::string& name) {
  const YrnSettings& settings = context.settings;
  if (settings.toStandardOutput) return std::string(kStandardStreamName);
  if (settings.outputName != nullptr) return std::string(settings.outputName);
  if (IsStandardInputName(name)) return std::string(kStandardStreamName);
  if (settings.operation == Operation::kCompress) return CompressedName(name, settings.suffix);
  std::optional<std::string> restored = RestoredName(name, settings.suffix);
  if (!restored) {
    context.report.Warning(name, "unknown suffix (" + settings.suffix + " expected; -o or -c names the output) -- ignored");
  }
  return restored;
}

std::string Percent(uint64_t part, uint64_t whole) {
  char text[32];
  // An empty input shows 0.00% instead of dividing by zero; 250 bytes out of 1000 show 25.00%.
  std::snprintf(text, sizeof text, "%.2f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

void ReportDone(const JobContext& context, const InputSource& input, const char* outputShown, const CodecResult& result) {
  const std::string in = std::to_string(result.bytesIn);
  const std::string out = std::to_string(result.bytesOut);
  switch (context.settings.operation) {
    case Operation::kCompress:
      context.report.Verbose(input.ShownName() + ": " + Percent(result.bytesOut, result.bytesIn) + " (" + in + " => " +
                             out + " bytes, " + outputShown + ")");
      break;
    case Operation::kRestore:
      context.report.Verbose(input.ShownName() + ": " + in + " => " + out + " bytes, " + outputShown);
      break;
    default:
      // Reached by a test, which has no output to name; out counts the bytes restored and checked.
      context.report.Verbose(input.ShownName() + ": OK, " + out + " bytes");
      break;
  }
}

CodecResult Work(const JobContext& context, InputSource* input, ByteSink* sink) {
  context.meter.Start(input->ShownName(), input->KnownSize());
  CodecResult result = context.settings.operation == Operation::kCompress
                           ? CompressInput(input, sink, context.setup, &context.meter)
                           : RestoreInput(input, sink, context.setup, &context.meter);
  // The meter is finished after failed work too, before the caller prints its error line.
  context.meter.Finish();
  return result;
}

// The output complete: its attributes, its name, and with --rm the input gone. False after a
// failure, which has been reported.
bool CommitOutput(const JobContext& context, const InputSource& input, OutputFile* output) {
  int attributeError = 0;
  int error = output->Finish(AttributesOf(input.Status()), &attributeError);
  // Attributes the system refuses (some file systems have none) leave the data sound.
  if (attributeError != 0) context.report.Warning(output->ShownName(), std::strerror(attributeError));
  // A failed Finish skips the commit, so an incomplete output never takes the final name. Either
  // failure ends in the same Discard and error line.
  if (error == 0) error = output->Commit();
  if (error != 0) {
    output->Discard();
    context.report.Error(output->ShownName(), std::strerror(error));
    return false;
  }
  return true;
}

// Only once the output is a file of its own: never after standard output, a device or a pipe.
void RemoveInput(const JobContext& context, const std::string& name, bool outputIsAFile) {
  if (!context.settings.removeInput || IsStandardInputName(name) || !outputIsAFile) return;
  // A failed removal is reported as an error, but the committed output stays.
  if (unlink(name.c_str()) != 0) context.report.Error(name, std::strerror(errno));
}

int OpenInput(InputSource* input, const std::string& name) {
  return IsStandardInputName(name) ? input->OpenStandardInput() : input->Open(name);
}

}  // namespace

void RunFileJob(const JobContext& context, const std::string& name) {
  const YrnSettings& settings = context.settings;
  const bool testing = settings.operation == Operation::kTest;
  std::optional<std::string> outputName;
  // A test leaves outputName empty, and each later step that concerns the output depends on that.
  // A name that can't be restored ends the job before the input is opened.
  if (!testing) {
    outputName = OutputNameFor(context, name);
    if (!outputName) return;
  }
  InputSource input;
  if (const int error = OpenInput(&input, name)) {
    context.report.Error(IsStandardInputName(name) ? kStandardInputName : name, std::strerror(error));
    return;
  }
  OutputFile output;
  if (outputName && !IsStandardStream(outputName->c_str())) {
    // Needs the input's fstat result, so it can't move above OpenInput; it comes before
    // output.Open so that a refused file is left untouched.
    const std::string refusal = RefusedOutput(*outputName, input.Status(), context.precondition, settings.force);
    if (!refusal.empty()) {
      context.report.Error(*outputName, refusal);
      return;
    }
  }
  // `yrn -c f >> f` would read its own output back without end.
  if (outputName && IsStandardStream(outputName->c_str()) && StandardOutputIs(input.Status())) {
    context.report.Error(input.ShownName(), "is standard output itself; not read");
    return;
  }
  if (outputName) {
    if (const int error = output.Open(outputName->c_str())) {
      context.report.Error(output.ShownName(), std::strerror(error));
      return;
    }
  }
  // A null output is the test case: the restoring code runs the same way, with no file behind the
  // sink.
  ByteSink sink(outputName ? &output : nullptr);
  const CodecResult result = Work(context, &input, &sink);
  if (!result.ok()) {
    output.Discard();
    // The error line names the side that failed: a full disk is charged to the output, damaged
    // data to the input.
    context.report.Error(result.outputFault ? output.ShownName() : input.ShownName(), result.failure);
    return;
  }
  const bool outputIsAFile = outputName && !output.InPlace();
  // Returning here keeps the input when the commit fails, whatever --rm says.
  if (outputName && !CommitOutput(context, input, &output)) return;
  input.Close();
  ReportDone(context, input, outputName ? output.ShownName() : "", result);
  // Runs after the commit and after the input is closed, so the only copy of the data is never
  // unlinked early.
  RemoveInput(context, name, outputIsAFile);
}
