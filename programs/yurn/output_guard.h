// Refusals that come before an output exists, so nothing is written: an output that is the
// input (however named, standard input included), the precondition file or, when restoring, the
// decompare file; a directory; and an existing file unless -y allows replacing it.
#pragma once

#include "yurn/options.h"

void GuardOutputOrExit(const char* outputName, const Settings& settings, bool restoring);
