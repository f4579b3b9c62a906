// The line that names a file and the system's reason for a failed open, read, write or rename,
// printed on the status stream: "<program>: <file>: <reason>". A lone "-" as the input's or
// the output's name means standard input or standard output.
#pragma once

constexpr const char* kStandardStreamName = "-";
constexpr const char* kStandardInputName = "standard input";
constexpr const char* kStandardOutputName = "standard output";

bool IsStandardStream(const char* name);

// "<program>: <name>: <strerror(error)>".
void ReportFileError(const char* name, int error);
