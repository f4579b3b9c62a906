/*
 * Adds the suffix to make an archive's name and strips it to get the original back.
 */
#include "yrn/output_names.h"

std::string CompressedName(const std::string& input, const std::string& suffix) { return input + suffix; }

bool HasSuffix(const std::string& name, const std::string& suffix) {
  // The size test comes first, as the subtraction would wrap for a shorter name.
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> RestoredName(const std::string& input, const std::string& suffix) {
  if (!HasSuffix(input, suffix)) return std::nullopt;
  // With .yrn, a.txt.yrn gives a.txt.
  std::string name = input.substr(0, input.size() - suffix.size());
  // "dir/.yrn" would restore to the folder itself.
  if (name.empty() || name.back() == '/') return std::nullopt;
  return name;
}
