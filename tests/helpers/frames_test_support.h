// Shared pieces of the framed-stream tests: made-up text that compresses like prose, options
// with a block size and thread count, and the one-call and stream calls wrapped to take and
// give byte vectors.
#pragma once

#include <yurn.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// n bytes of words, lines and numbers drawn from a fixed vocabulary; seed picks the sequence.
Bytes Text(size_t n, uint32_t seed = 1);

// The defaults, with a block size and a thread count (0: the defaults).
yurn_options Options(uint64_t blockSize = 0, int threads = 0);

// Keeps the failure callback's last line in *line.
void CatchFailure(yurn_options* options, std::string* line);

Bytes CompressFrames(const Bytes& data, const yurn_options& options);
Bytes CompressSingle(const Bytes& data, const yurn_options& options);

// yurn_restore into *restored, with room for capacity bytes (default: plenty).
int RestoreFrames(const Bytes& stream, Bytes* restored, const yurn_options* options = nullptr,
                  size_t capacity = SIZE_MAX);

// The restore stream fed inPiece bytes and given outPiece bytes of room at a time; checks that
// it ends exactly at the stream's end.
Bytes StreamRestore(const Bytes& stream, size_t inPiece, size_t outPiece, const yurn_options* options = nullptr);

// The restore stream's status for all of stream given at once, with the input's end.
int StreamRestoreStatus(const Bytes& stream, const yurn_options* options = nullptr);
