// The progress figures ("done/total\r") share one line of the status stream, rewritten in place.
// On a terminal that line is blanked before the next line is printed, so no tail of the figures
// is left behind it; anywhere else the stream gets exactly the text printed and nothing more.
#pragma once

#include <cstdint>
#include <cstdio>

// Whether the status stream is a terminal; decided once at the start of a run.
void ProgressLine_Init(bool terminal);
void ProgressLine_Show(std::FILE* status, uint64_t done, uint64_t total);
// Blanks a progress line that is showing (on a terminal); call before printing any other line.
void ProgressLine_Clear(std::FILE* status);
// The same for a signal handler: writes straight to descriptor 2 with async-signal-safe calls.
void ProgressLine_ClearFromSignal();
