// The rows of the shared vectors' manifest: an input, the flags and precondition file it is
// compressed with, and the archive that must come out, byte for byte. Paths are relative to
// the shared data directory.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct VectorRow {
  std::string input;
  std::vector<std::string> flags;
  std::string precondition;  // or empty
  std::string archive;
  size_t archiveBytes;
};

// Every row of vectors/MANIFEST.tsv, in order.
std::vector<VectorRow> ReadManifest();

// Names the row in test listings.
void PrintTo(const VectorRow& row, std::ostream* os);

// The archive's file name with every character but letters and digits made '_'.
std::string VectorRowName(const VectorRow& row);
