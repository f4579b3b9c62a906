// What every entry of the public API shares: the caller's options turned into a report sink, the
// one way a call fails (the caller's failure callback, then the status), and the guard that
// turns an allocation failure anywhere below into YURN_OUT_OF_MEMORY instead of an exception
// crossing the C boundary.
#pragma once

#include <new>

#include "support/report_sink.h"
#include "yurn.h"

// Messages the program has always printed for these failures.
constexpr const char* kAllocMemError = "AllocMem failed!";
constexpr const char* kCoderRangeError = "CoderNum out of valid range";
constexpr const char* kPreconditionNeeded =
    " File was encoded with a precoditioning file.\n You must supply the same file to the decoder";
constexpr const char* kOtherVersion = "File encoded by different version. Not compatible.";
constexpr const char* kInputTooLarge = "Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)";
constexpr const char* kDamagedPrefix = "Damaged archive: ";
constexpr const char* kHeaderCutShort = "the header is cut short";

class ApiCall {
 public:
  // options may be null: the defaults, no callbacks.
  explicit ApiCall(const yurn_options* options);
  const yurn_options& options() const { return options_; }
  const ReportSink* report() const { return &sink_; }
  // Hands message to the failure callback and returns status.
  int Fail(int status, const char* message) const;
  // "Damaged archive: " and what.
  int Damaged(const char* what) const;

 private:
  yurn_options options_;
  ReportSink sink_;
};

// Runs body, which returns a status; an allocation failure it throws becomes YURN_OUT_OF_MEMORY
// and anything else thrown YURN_INTERNAL_ERROR.
template <class Body>
int GuardedCall(const ApiCall& call, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return call.Fail(YURN_OUT_OF_MEMORY, kAllocMemError);
  } catch (...) {
    return call.Fail(YURN_INTERNAL_ERROR, "internal error");
  }
}
