// Restoring one input, or testing it (the sink drops the bytes): framed streams, one or several
// concatenated, read and written in pieces in bounded memory, and single archives. Bytes after
// the end of a stream must be another stream; anything else is an error, and so is an input
// that ends inside one.
#pragma once

#include "yrn/byte_sink.h"
#include "yrn/codec_result.h"
#include "yrn/coding_setup.h"
#include "yrn/input_source.h"

CodecResult RestoreInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter);
