// Descriptors 0, 1 and 2 are kept taken for the whole run: a program started with one of them
// closed would otherwise open its input, output or temporary file under that number, and a
// status or result line would land in the data. A closed one is opened on /dev/null for reading
// only, so that writing to it fails as before.
#pragma once

void KeepStandardStreamsOpen();
