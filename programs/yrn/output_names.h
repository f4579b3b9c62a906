// The output's name from the input's: FILE gives FILE.yrn when compressing, and FILE.yrn gives
// FILE when restoring (the suffix is -S's when given). A name that is only the suffix, or one
// that does not end in it, has no restored name.
#pragma once

#include <optional>
#include <string>

std::string CompressedName(const std::string& input, const std::string& suffix);
std::optional<std::string> RestoredName(const std::string& input, const std::string& suffix);
bool HasSuffix(const std::string& name, const std::string& suffix);
