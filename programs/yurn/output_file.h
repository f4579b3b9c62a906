// The run's output. A named file is written to a temporary file in the same folder and renamed
// over the name (over the file a link leads to, for a link) only once the run has succeeded, so it appears whole or not at all and a run
// that fails never truncates an existing file; on failure or a signal the temporary file is
// removed. Standard output ("-") and an existing device or pipe are written in place. A file
// takes the input's attributes (file_attributes.h).
#pragma once

#include <cstddef>
#include <cstdio>

constexpr const char* kCreateError = "Error creating output file";

void CreateOutputOrExit(const char* name);
void WriteOutputOrExit(const void* bytes, size_t count);
// Gives the file its attributes and its name; the output is then complete.
void CommitOutputOrExit();
// Removes a temporary file not yet committed (called on every exit).
void DiscardOutput();

// Where the result line goes: the result stream, or the status stream when the output is on
// standard output, so that the data stream holds the output alone.
std::FILE* ResultStream();
