// Files read whole, to their end: the input (a named file, or standard input), the precondition
// file and the decompare file. A pipe or a file whose length seeking cannot tell
// (/proc) is read like any other; a directory is refused at once, and so is a regular file longer
// than the limit. Every failure names the file and the system's reason, then ends the run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

// The run's messages for one kind of file.
struct FileMessages {
  const char* open;
  const char* read;
  const char* noMemory;
  const char* tooLarge;
};

struct InputFile {
  int descriptor = -1;
  const char* name = nullptr;  // as the error lines show it
  struct stat status = {};
};

constexpr uint64_t kNoLengthLimit = UINT64_MAX;

// The file of that name; "-" too is a name here.
InputFile OpenInputOrExit(const char* name, const FileMessages& messages);
InputFile StandardInputOrExit(const FileMessages& messages);
// Appends up to count bytes (fewer at the end of the file).
void ReadSomeOrExit(const InputFile& file, uint64_t count, const FileMessages& messages, std::vector<uint8_t>* bytes);
// Appends the rest of the file; more than limit bytes in all ends the run with the tooLarge message.
void ReadRestOrExit(const InputFile& file, uint64_t limit, const FileMessages& messages, std::vector<uint8_t>* bytes);
void CloseInput(InputFile* file);

// A whole file of at most 4294967295 bytes, opened, read and closed.
std::vector<uint8_t> ReadWholeFileOrExit(const char* name, const FileMessages& messages);
