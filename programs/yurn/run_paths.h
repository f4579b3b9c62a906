// The three ways a run goes once its input is read (and its precondition data): the trial modes
// (-t, -a) instead of any archive, the compression path, and the decompression path for an input
// that starts with the archive signature. Each ends the process through CleanupExit.
#pragma once

#include <cstdint>
#include <vector>

#include "yurn/options.h"
#include "yurn.h"
#include "yurn_trials.h"

constexpr const char* kDefaultEncodedName = "r:\\yurn.enc";
constexpr const char* kDefaultDecodedName = "r:\\yurn.dec";
// Room for a result line of any name the system accepts.
constexpr size_t kResultLineSize = 4200;

[[noreturn]] void RunTrialModes(const Settings& settings, const std::vector<uint8_t>& input);
[[noreturn]] void CompressFile(const Settings& settings, const std::vector<uint8_t>& input);
[[noreturn]] void DecompressFile(const Settings& settings, const std::vector<uint8_t>& archive);

// The library's options for this run: the console callbacks, the settings that shape coding,
// the precondition data and the memory budgets; and the program's hooks: the console's, the
// input's name and the budget lines' hint. bufferBytes: what the run holds beside the model
// apart from the precondition data (see the two functions below); needsModel false (stored data)
// leaves the budgets unset, as nothing is modelled.
yurn_options RunOptions(const Settings& settings, uint64_t bufferBytes, bool needsModel = true);
yurn_trial_hooks RunHooks(const Settings& settings);
// The bytes that the library's working copies take beside the model while it compresses or
// restores n bytes: the data with its history pad, and when compressing the coded area, a
// quarter larger than the data.
uint64_t CompressionWorkBytes(uint64_t n);
uint64_t RestoreWorkBytes(uint64_t literalCount);
// Ends the run after a failed library call: the message it reported, exit code 10 (1 for the
// run-length model's fault, which the program has always reported on its own).
[[noreturn]] void FailedCallExit(int status);
