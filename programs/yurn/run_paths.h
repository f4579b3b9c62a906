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

// The library's options for this run: the console callbacks, the settings that shape coding and
// the precondition data; and the program's hooks: the console's, the input's name and the
// budget lines' hint.
yurn_options RunOptions(const Settings& settings);
yurn_trial_hooks RunHooks(const Settings& settings);
// Ends the run after a failed library call: the message it reported, exit code 10 (1 for the
// run-length model's fault, which the program has always reported on its own).
[[noreturn]] void FailedCallExit(int status);
