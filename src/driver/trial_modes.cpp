// The trial modes. Every trial is one full run of the array encoder from a fresh model; the
// result stream gets the tables, the status stream the progress of the search. Reported sizes
// count the run data in front of the coded stream and one byte more, as the archive would.
#include "driver/trial_modes.h"

#include <cstdint>
#include <cstdio>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/report.h"
#include "loe/tune_params.h"

namespace {

constexpr int kFirstLoeCoder = 9;
constexpr int32_t kNoSizeYet = 2147483647;
const char* const kSeparator = "=====================";
const char* const kEncodeFailed = "PPMcoder_EncodeArray failed!";

// An expanding trial counts as one byte more than the literals, so all of them tie.
uint32_t LimitToLiterals(const TrialInput& input, uint32_t size) {
  return size > input.literalCount ? input.literalCount + 1 : size;
}

uint32_t ReportedSize(const TrialInput& input, uint32_t size) { return input.packedSize + size + 1; }

}  // namespace

uint32_t Trial_Encode(const TrialInput& input, int coderNumber) {
  const CoderTableRow& row = CoderTable[coderNumber];
  return PPMcoder_EncodeArray(input.literals, input.out, input.outCapacity, input.literalCount, row.encode,
                              row.init, input.precondition, input.preconditionLength, input.lruFlag);
}

void Trial_AllCoders(const TrialInput& input) {
  std::fprintf(stdout, "%s\n", kSeparator);
  for (int coder = kFirstLoeCoder; coder < kNumCoders; ++coder) {
    const uint32_t start = TimerTicks();
    const uint32_t size = LimitToLiterals(input, Trial_Encode(input, coder));
    const uint32_t ticks = TimerTicks() - start;
    std::fprintf(stdout, "C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, FileNamePart(input.inputName));
    if (size == 0) {
      std::fprintf(stdout, "%s", kEncodeFailed);
    } else {
      PrintRatio(input.originalLength, ReportedSize(input, size), stdout);
    }
    std::fprintf(stdout, ", %ld byps\n%s\n",
                 static_cast<long>(static_cast<int32_t>(BytesPerSecond(input.originalLength, ticks))),
                 kSeparator);
  }
  std::fflush(stdout);
}

int Trial_BestCoder(const TrialInput& input, bool* lzpFlag) {
  std::fprintf(stderr, "%s\n", kSeparator);
  int bestCoder = 0;
  uint32_t bestSize = kNoSizeYet;
  for (int coder = 0; coder < kNumCoders; ++coder) {
    const uint32_t size = LimitToLiterals(input, Trial_Encode(input, coder));
    std::fprintf(stdout, "PPM C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, FileNamePart(input.inputName));
    if (size == 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s", kEncodeFailed);
    } else {
      PrintRatio(input.originalLength, ReportedSize(input, size), stdout);
    }
    std::fprintf(stdout, "\n");
    // The trials are plain PPM codings, so once one has succeeded the winner is coded
    // without the LZP front end.
    if (size > 0 && size < bestSize) {
      bestCoder = coder;
      bestSize = size;
      *lzpFlag = false;
    }
  }
  std::fflush(stdout);
  std::fprintf(stderr, "Coder %d chosen\n", bestCoder);
  return bestCoder;
}

void Trial_Tune(const TrialInput& input, int coderNumber) { Trial_TuneWith(input, coderNumber, Trial_Encode); }

void Trial_TuneWith(const TrialInput& input, int coderNumber, TrialEncodeFn encode) {
  const char* name = FileNamePart(input.inputName);
  const uint32_t n = input.originalLength;
  uint32_t initial = 0;
  uint32_t best = 0;  // best size of the row searched last
  bool changed = true;
  while (changed) {
    std::fprintf(stderr, "Another pass..\n");
    changed = false;
    for (TuneParam* row = TuneParams(); row->name != nullptr; ++row) {
      if (row->low == row->high) continue;
      int32_t step = (row->high - row->low) / 4;
      if (step <= row->minStep) step = row->minStep;

      *row->variable = row->current;
      int32_t bestValue = row->current;
      best = encode(input, coderNumber);
      if (initial == 0) {
        initial = best;
        std::fprintf(stderr, "initially : %s : %d -> %d = ", name, static_cast<int>(n), static_cast<int>(best));
        PrintBpb(n, ReportedSize(input, best), stderr);
        std::fprintf(stderr, "\n");
      }

      // The grid value equal to the best so far is not coded again; ties keep the earlier.
      for (int32_t v = row->low; v <= row->high; v += step) {
        if (v == bestValue) continue;
        *row->variable = v;
        const uint32_t size = encode(input, coderNumber);
        if (size == 0) {
          std::fprintf(stderr, "%s\n", kEncodeFailed);
          std::fprintf(stderr, "tuning: %s = %d\n", row->name, v);
        } else if (size < best) {
          best = size;
          bestValue = v;
        }
      }

      if (bestValue != row->current) changed = true;
      row->current = bestValue;
      *row->variable = bestValue;

      const int32_t width = row->high - row->low;
      if (bestValue - (width >> 2) > row->low) row->low = bestValue - (width >> 2);
      const int32_t upper = bestValue + ((row->high - row->low) >> 2);
      if (upper < row->high) row->high = upper;

      std::fprintf(stderr, "best for: %s = %d : at ", row->name, bestValue);
      PrintBpb(n, ReportedSize(input, best), stderr);
      std::fprintf(stderr, "\n");
    }
  }
  std::fprintf(stderr, "done tuning! final report:\n");
  std::fprintf(stderr, "---------------------------------------\n");

  std::fprintf(stdout, "Tuning %s improved ", name);
  PrintBpb(n, ReportedSize(input, initial), stdout);
  std::fprintf(stdout, " to ");
  PrintBpb(n, ReportedSize(input, best), stdout);
  std::fprintf(stdout, "\n");
  for (const TuneParam* row = TuneParams(); row->name != nullptr; ++row)
    std::fprintf(stdout, "%s = %d\n", row->name, row->current);
  std::fflush(stdout);
}
