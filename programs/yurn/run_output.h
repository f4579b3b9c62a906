// The run's output (common/output_file.h), with the run's messages: a named file is written to a
// temporary file and renamed over its name only once the run has succeeded; every failure names
// the file and the system's reason and ends the run. It takes the input's attributes.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr const char* kCreateError = "Error creating output file";

void CreateOutputOrExit(const char* name);
void WriteOutputOrExit(const void* bytes, size_t count);
// Gives the file its attributes and its name; the output is then complete.
void CommitOutputOrExit();
// Whether committing would replace a file that exists under the output's name.
bool OutputReplacesAFile();
// Commits beside an existing file instead of over it (see OutputFile::CommitBeside) and returns
// the name the output got.
const char* CommitOutputBesideOrExit(const char* suffix);
// Removes a temporary file not yet committed (called on every exit).
void DiscardOutput();

// Where the result line goes: the result stream, or the status stream when the output is on
// standard output, so that the data stream holds the output alone.
std::FILE* ResultStream();
