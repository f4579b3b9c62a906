// Compressing one input: by default into a framed stream, read and written in pieces whatever
// its length (a pipe included), in bounded memory on the library's threads; with --single into
// one single archive, for which the input is read whole and must be under 4 GiB.
#pragma once

#include "yrn/byte_sink.h"
#include "yrn/codec_result.h"
#include "yrn/coding_setup.h"
#include "yrn/input_source.h"

CodecResult CompressInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter);
