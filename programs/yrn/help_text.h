// What yrn says about itself: the help (-h, --help) and the version (-V, --version), both for
// the standard output.
#pragma once

#include <cstdio>

void PrintYrnHelp(std::FILE* out);
void PrintYrnVersion(std::FILE* out);
