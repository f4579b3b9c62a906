/*
 * Prints the help and version texts to the stream the caller passes. Neither function flushes or
 * returns an error, so the caller must check the stream afterwards, as main does before it picks
 * the exit status.
 */
#include "yrn/help_text.h"

#include "yurn.h"

namespace {

// One string built from adjacent literals: each line needs its own \n, or it runs into the next.
// Defaults and limits are typed in by hand, such as 16 MiB a frame, coder 9 and the 4 GiB bound of
// --single, so a change to one of them in the code has to be repeated here. Descriptions too long
// for a line continue in an indented literal of their own.
constexpr const char* kHelp =
    "Usage: yrn [OPTION]... [FILE]...\n"
    "Compress each FILE to FILE.yrn, or restore it (-d), with PPM context models on every core.\n"
    "With no FILE, or when FILE is -, read standard input and write standard output.\n"
    "unyrn is yrn -d; yrncat is yrn -dc.\n"
    "\n"
    "Operation:\n"
    "  -z, --compress        compress (the default)\n"
    "  -d, --decompress      restore FILE.yrn to FILE (framed streams and single archives)\n"
    "  -t, --test            restore and check every byte, writing nothing\n"
    "  -l, --list            sizes, ratio, frames, block size, coder, flags and checks\n"
    "\n"
    "Files:\n"
    "  -c, --stdout          write to standard output; keep the input files\n"
    "  -o FILE               write to FILE (one input only)\n"
    "  -k, --keep            keep the input files (the default)\n"
    "      --rm              remove each input file once its output is complete\n"
    "  -f, --force           replace existing outputs; read links and other non-regular\n"
    "                        files; write compressed data to a terminal\n"
    "  -r, --recursive       the files in the folders named, and in theirs\n"
    "  -S, --suffix=SUF      SUF instead of .yrn\n"
    "  -q, --quiet           no progress line, no warnings; twice: no error lines either\n"
    "  -v, --verbose         a line for each file\n"
    "\n"
    "Coding:\n"
    "  -T, --threads=N       N threads (0, the default: one a core)\n"
    "  -B, --block-size=SIZE bytes a frame (default 16 MiB; at most 4 GiB - 1)\n"
    "  -M, --memory=SIZE     memory all models may hold at once (default: what the machine\n"
    "                        allows this process; 0: no limit)\n"
    "      --coder=N         PPM coder 0..19 (default 9): 0..8 fixed orders 8..0, 9..19 choose\n"
    "                        the order for every byte\n"
    "      --lzp             the LZP front end, for long repeats\n"
    "      --no-run-transform  code runs of one byte like any other bytes\n"
    "      --best            try all twenty coders for every block, keep the smallest\n"
    "  -D, --precondition=FILE  prime the models with FILE; restoring needs the same FILE\n"
    "      --single          one single archive, as yurn writes (inputs under 4 GiB)\n"
    "\n"
    "  -h, --help            this help\n"
    "  -V, --version         the version\n"
    "\n"
    "SIZE is a number of bytes, or one followed by K, M, G (or KiB, MiB, GiB): 2^10, 2^20, 2^30.\n"
    "Exit status: 0 success, 1 an error, 2 a warning (a file skipped, say).\n";

}  // namespace

// fputs takes the text as it is, so a percent sign added to the help needs no doubling.
void PrintYrnHelp(std::FILE* out) { std::fputs(kHelp, out); }

void PrintYrnVersion(std::FILE* out) {
  // The first version is a macro fixed when yrn is compiled, while the second is asked of the
  // library at run time; with a shared library the two can differ. The format numbers are also
  // fixed at compile time, and so describe the header yrn was built with.
  std::fprintf(out, "yrn %s (library %s; single archives of format %d.%d)\n", YURN_VERSION_STRING, yurn_version_string(),
               YURN_FORMAT_VERSION, YURN_FORMAT_REVISION);
}
