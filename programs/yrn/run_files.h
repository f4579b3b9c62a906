// A run of yrn over its files, one after the other. The checks that concern the whole run come
// first, before any file is touched: -c with -o, -o with more than one input, compressed data to
// or from a terminal, the precondition file. Then each name: standard input for "-" (and when
// no name is given), a regular file, and with -r the files of a folder and its folders, in the
// order of their names. A link, a folder without -r and any other kind of file are skipped with
// a warning unless -f takes them. The run goes on after a file that fails. Returns the exit status.
#pragma once

#include "common/memory_limits.h"
#include "yrn/settings.h"

int RunFiles(const YrnSettings& settings, const MemoryLimits& limits);
