// The output of one file. A named file is written to a temporary file in the folder of the file
// it names and renamed over the name (over the file a link leads to, for a link) only when it is
// committed, so it appears whole or not at all and a failure never truncates an existing file; a
// discarded output, or one a signal interrupts, is removed. Standard output ("-") and an existing
// device or pipe are written in place, as the bytes come. Every failure returns the system's errno.
#pragma once

#include <cstddef>
#include <string>

#include "common/file_attributes.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // 0, or the errno of the failure (nothing is then open).
  int Open(const char* name);
  // 0, or the errno of the failure (ENOSPC for a write that makes no progress).
  int Write(const void* bytes, size_t count);
  // Ends the writing: a temporary file gets its attributes and is closed (0, or the errno of a
  // failed close: the data may not be on disk). The system may refuse the attributes (some file
  // systems have none): *attributeError is then its errno, and the data is sound all the same.
  int Finish(const FileAttributes& attributes, int* attributeError);
  // After Finish, gives a temporary file its name; the output is then complete.
  int Commit();
  // Or, after Finish, a name beside the target that no file has: target + suffix, else with
  // ".2", ".3"... after it, in *committedName. A file under the target's name stays as it is.
  int CommitBeside(const char* suffix, std::string* committedName);
  // Removes a temporary file not yet committed; nothing for an output written in place.
  void Discard();

  bool IsOpen() const { return kind_ != Kind::kNone; }
  // Written in place (standard output, a device, a pipe): what is written stays written.
  bool InPlace() const { return kind_ == Kind::kInPlace || kind_ == Kind::kStandardOutput; }
  bool ToStandardOutput() const { return kind_ == Kind::kStandardOutput; }
  // Whether committing now would replace a file that exists under the target's name.
  bool TargetExists() const;
  // The name as given, or "standard output".
  const char* ShownName() const;

 private:
  enum class Kind { kNone, kTemporary, kInPlace, kStandardOutput };
  void Committed();

  Kind kind_ = Kind::kNone;
  int descriptor_ = -1;
  std::string name_;       // as given
  std::string target_;     // the file the name reaches through any links: renamed over
  std::string temporary_;  // in the target's folder
};
