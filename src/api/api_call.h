// What every entry of the public API shares: the caller's options read at the size the caller
// gave and checked, the report sink that carries status text, tables and progress to the
// caller's callbacks (progress in the caller's own sizes, and its request to cancel), the one way
// a call fails (the caller's failure callback, then the status), and the guard that turns an
// allocation failure anywhere below into YURN_OUT_OF_MEMORY instead of an exception crossing the
// C boundary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "support/report_sink.h"
#include "yurn.h"
#include "yurn_trials.h"

namespace yurn {

// Messages the program has always printed for these failures.
constexpr const char* kAllocMemError = "AllocMem failed!";
constexpr const char* kCoderRangeError = "CoderNum out of valid range";
constexpr const char* kPreconditionNeeded =
    " File was encoded with a precoditioning file.\n You must supply the same file to the decoder";
constexpr const char* kOtherVersion = "File encoded by different version. Not compatible.";
constexpr const char* kInputTooLarge = "Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)";
constexpr const char* kDamagedPrefix = "Damaged archive: ";
constexpr const char* kHeaderCutShort = "the header is cut short";
constexpr const char* kPreconditionUnexpected = "precondition data was given for an archive made without it";
constexpr const char* kCancelled = "cancelled by the progress callback";

// The sizes of the first version's structs (library 1.0.0), up to the end of their last member
// then: a smaller size is no struct of this API. They stay as they are when members are added.
constexpr size_t kFirstOptionsSize = offsetof(yurn_options, user) + sizeof(void*);
constexpr size_t kFirstArchiveInfoSize = offsetof(yurn_archive_info, problem) + sizeof(const char*);

class ApiCall {
 public:
  // options may be null: the defaults, no callbacks; so may hooks.
  explicit ApiCall(const yurn_options* options, const yurn_trial_hooks* hooks = nullptr);
  ApiCall(const ApiCall&) = delete;
  ApiCall& operator=(const ApiCall&) = delete;

  // Every member this library knows: the caller's where its struct has them, else the defaults.
  const yurn_options& options() const { return options_; }
  const yurn_trial_hooks& hooks() const { return hooks_; }
  const ReportSink* report() const { return &sink_; }
  // YURN_OK, or YURN_BAD_OPTIONS (the failure callback told why) for an options size this
  // library cannot read or any member out of its range.
  int CheckOptions() const;

  // Hands message to the failure callback and returns status.
  int Fail(int status, const char* message) const;
  // "Damaged archive: " and what.
  int Damaged(const char* what) const;

  // Progress: the coding runs of this call report done of their own totals; the caller sees
  // done of total bytes of its own, the runs one after another. runs is how many to expect.
  void PlanProgress(uint64_t total, int runs) const;
  // The last progress call, done == total; its return is not asked (the work is done).
  void FinishProgress() const;
  // True once the caller's progress callback has asked to stop; safe on any thread.
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  const std::atomic<bool>* CancelFlag() const { return &cancelled_; }

 private:
  static void OnStatus(void* user, const char* text);
  static int OnProgress(void* user, uint64_t done, uint64_t total);
  static void OnTable(void* user, const char* text);
  static void OnPause(void* user);

  yurn_options options_;
  yurn_trial_hooks hooks_;
  const char* optionsProblem_ = nullptr;  // why the options are refused, or null
  ReportSink sink_;
  struct Progress {
    uint64_t total = 0;  // the caller's
    int runs = 1;
    int run = 0;
    uint64_t lastDone = 0;
    bool started = false;
  };
  mutable Progress progress_;
  mutable std::atomic<bool> cancelled_{false};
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

}  // namespace yurn
