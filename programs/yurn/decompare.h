// The debug step of -d<name> when restoring: the named file is read and the restore's run
// transform is run over it in place; its results take no part in decoding.
#pragma once

void RunDecompare(const char* name, bool runTransform);
