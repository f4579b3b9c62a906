// Progress text shares one line of the status stream, rewritten in place: each text ends in a
// carriage return. On a terminal that line is blanked before the next line is printed, so no
// tail of it is left behind; anywhere else the stream gets exactly the text printed and nothing
// more.
#pragma once

#include <cstdio>

// Whether the status stream is a terminal; decided once at the start of a run.
void ProgressLine_Init(bool terminal);
bool ProgressLine_OnTerminal();
// Prints text, which ends in '\r', and flushes the stream.
void ProgressLine_Print(std::FILE* status, const char* text);
// Blanks a progress line that is showing (on a terminal); call before printing any other line.
void ProgressLine_Clear(std::FILE* status);
// The same for a signal handler: writes straight to descriptor 2 with async-signal-safe calls.
void ProgressLine_ClearFromSignal();
