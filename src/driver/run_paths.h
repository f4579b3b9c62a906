// The three ways a run goes once its input (and precondition data) is open: the trial modes
// (-t, -a) instead of any archive, the compression path, and the decompression path for an
// input that starts with the archive signature. Each ends the process through CleanupExit.
#pragma once

#include "driver/archive_header.h"
#include "driver/options.h"

constexpr const char* kDefaultEncodedName = "r:\\yurn.enc";
constexpr const char* kDefaultDecodedName = "r:\\yurn.dec";

[[noreturn]] void RunTrialModes(const Settings& settings);
[[noreturn]] void CompressFile(const Settings& settings);
// probe is the header read from the input's start, whose signature matched.
[[noreturn]] void DecompressFile(const Settings& settings, const ArchiveHeader& probe);

// Shared steps of the paths.
// The input's length; ends the run when it cannot be found or does not fit 32 bits.
uint32_t InputLengthOrExit();
// Ends the run when the output name reaches the file behind other (read later or now).
void RefuseSameFileOrExit(const char* outputName, const char* otherName, const char* what);
