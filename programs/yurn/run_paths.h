// The three ways a run goes once its input is read (and its precondition data): the trial modes
// (-t, -a) instead of any archive, the compression path, and the decompression path for an input
// that starts with the archive signature. Each ends the process through CleanupExit.
#pragma once

#include <cstdint>
#include <vector>

#include "yurn/options.h"
#include "yurn.h"

constexpr const char* kDefaultEncodedName = "r:\\yurn.enc";
constexpr const char* kDefaultDecodedName = "r:\\yurn.dec";

[[noreturn]] void RunTrialModes(const Settings& settings, const std::vector<uint8_t>& input);
[[noreturn]] void CompressFile(const Settings& settings, const std::vector<uint8_t>& input);
[[noreturn]] void DecompressFile(const Settings& settings, const std::vector<uint8_t>& archive);

// The library's options for this run: the console callbacks, the settings that shape coding,
// the precondition data and the input's name.
yurn_options RunOptions(const Settings& settings);
// Ends the run after a failed library call: the message it reported, exit code 10 (1 for the
// run-length model's fault, which the program has always reported on its own).
[[noreturn]] void FailedCallExit(int status);
