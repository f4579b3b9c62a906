// The name that the program's own lines begin with ("yurn: <file>: <reason>", "yrn: interrupted
// by SIGINT") and that its temporary files carry: set once, first thing in main.
#pragma once

void SetProgramName(const char* name);
const char* ProgramName();
