// yrn's command line, read from a table of options. Short options may be grouped ("-dc", "-kfT4");
// one that takes a value takes the rest of its group or else the next argument ("-T4", "-T 4",
// "-o out"); a long option takes its value after '=' or as the next argument ("--threads=4",
// "--threads 4"). "--" ends the options; "-" alone is a file name. The program's name picks the
// operation first: unyrn restores, yrncat restores to standard output.
#pragma once

#include <string>

#include "yrn/settings.h"

// Fills settings from argv[1..]; returns "" or the line that says what is wrong.
std::string ParseYrnArguments(int argc, char** argv, YrnSettings* settings);

// The defaults that the name the program was started under implies (its last path part).
void ApplyProgramName(const char* argv0, YrnSettings* settings);
