"""Whole buffers at once: compress, decompress and archive_info."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Optional

from . import _errors, _native
from ._options import BytesLike, CallOptions, ReadableBuffer


def compress(data: BytesLike, *, coder: int = 9, lzp: bool = False, run_transform: bool = True,
             precondition: Optional[BytesLike] = None, best: bool = False, threads: int = 0,
             block_size: Optional[int] = None, memory_budget: Optional[int] = None,
             single: bool = False, lru: bool = False) -> bytes:
    """Compresses data into one framed stream, or into one single archive with single=True.

    coder is 0..19 (0..8 fixed orders 8..0, 9..19 choose their order per byte); best=True tries
    all twenty and keeps the smallest. lzp turns the LZP front end on, run_transform=False the
    run transform off, lru records the LRU flag. precondition is data that primes the model
    (decompress needs the same). threads (0: one per core) codes the blocks of a framed stream,
    block_size bytes each (None: 16 MiB), and the trials of best. memory_budget caps the bytes
    one block's model may reserve and all blocks in flight together (the C API's
    model_memory_budget and memory_budget; None: three quarters of the memory the process may
    have): a block that would need more is stored as it is, and fewer blocks run at once. A single
    archive holds less than 4 GiB. The same data and options give the same bytes on any machine
    and for any thread count.
    """
    options = CallOptions(coder=coder, lzp=lzp, run_transform=run_transform,
                          precondition=precondition, best=best, threads=threads,
                          block_size=block_size, memory_budget=memory_budget, lru=lru)
    source = ReadableBuffer(data)
    try:
        if single:
            bound = _native.function("yurn_compress_bound")(source.size)
            call = _native.function("yurn_compress")
        else:
            bound = _native.function("yurn_frames_bound")(source.size, options.pointer)
            call = _native.function("yurn_compress_frames")
        return _call_into_buffer(call, source, bound, options)
    finally:
        source.release()


def decompress(data: BytesLike, *, precondition: Optional[BytesLike] = None,
               memory_budget: Optional[int] = None) -> bytes:
    """Restores a single archive or framed streams (concatenated ones to their data joined).

    precondition must be the data the archive was made with, if any. memory_budget caps the
    bytes one model may reserve and all models at once (None: three quarters of the memory the
    process may have; YurnMemoryError beyond it). Raises YurnFormatError for data
    that is no archive, YurnDamagedError for a damaged one (YurnTruncatedError, also an
    EOFError, for a stream cut short) and YurnPreconditionError for a missing or unexpected
    precondition.
    """
    options = CallOptions(precondition=precondition, memory_budget=memory_budget)
    source = ReadableBuffer(data)
    try:
        info = _inspect(source)
        return _call_into_buffer(_native.function("yurn_restore"), source, info.original_size,
                                 options)
    finally:
        source.release()


def _call_into_buffer(call, source: ReadableBuffer, capacity: int, options: CallOptions) -> bytes:
    """Runs a call that writes into a buffer of capacity bytes, once more if it needs more room."""
    for _ in range(2):
        output = ctypes.create_string_buffer(max(capacity, 1))
        written = ctypes.c_size_t(0)
        status = call(source.pointer, source.size, output, capacity, ctypes.byref(written),
                      options.pointer)
        if status == _native.OUTPUT_TOO_SMALL and written.value > capacity:
            capacity = written.value
            continue
        options.check(status)
        return ctypes.string_at(output, written.value)
    raise _errors.error_for(_native.OUTPUT_TOO_SMALL, "the size needed kept growing")


@dataclass(frozen=True)
class ArchiveInfo:
    """What an archive or framed stream says about itself, read without decoding it."""

    kind: str                 #: "single" or "framed"
    original_size: int        #: bytes it restores to (all streams, when concatenated)
    archive_size: int         #: bytes of the archive or the streams read
    unchecked_bytes: int      #: restored bytes no check covers (a single archive's last size % 16)
    frame_count: int          #: frames of all streams; 1 for a single archive
    stream_count: int         #: concatenated streams; 1 for a single archive
    block_size: int           #: the first stream's block size; a single archive's original size
    version: int              #: format version
    revision: int             #: format revision (single archives)
    coder: int                #: 0..19, or 255 for data stored as it is (framed: the first frame's)
    flags: int                #: the archive's flags (framed: the first frame's)
    header_size: int          #: single archives: 16, 20, 28 or 32; framed: 0
    crc: int                  #: single archives: CRC32 of the original over whole 16-byte blocks
    literal_count: int        #: single archives: bytes the coder codes, after the run transform
    packed_size: int          #: single archives: bytes of packed run data
    run_count: int            #: single archives: runs of the run transform

    @property
    def precondition(self) -> bool:
        """True when restoring needs the precondition data it was made with."""
        return bool(self.flags & _native.FLAG_PRECONDITION)

    @property
    def lru(self) -> bool:
        return bool(self.flags & _native.FLAG_LRU)

    @property
    def run_transform(self) -> bool:
        return bool(self.flags & _native.FLAG_RUN_TRANSFORM)

    @property
    def lzp(self) -> bool:
        return bool(self.flags & _native.FLAG_LZP)

    @property
    def stored(self) -> bool:
        """True when the data is stored as it is (the coder is 255)."""
        return self.coder == _native.CODER_STORED


def archive_info(data: BytesLike) -> ArchiveInfo:
    """Reads and checks the headers of a single archive, or the frames and index of framed
    streams, and says what they hold; decodes nothing. Raises as decompress does for data that
    is no archive or is damaged."""
    source = ReadableBuffer(data)
    try:
        info = _inspect(source)
    finally:
        source.release()
    return ArchiveInfo(
        kind="single" if info.kind == _native.KIND_SINGLE else "framed",
        original_size=info.original_size, archive_size=info.archive_size,
        unchecked_bytes=info.unchecked_bytes, frame_count=info.frame_count,
        stream_count=info.stream_count, block_size=info.block_size, version=info.version,
        revision=info.revision, coder=info.coder, flags=info.flags,
        header_size=info.header_size, crc=info.crc, literal_count=info.literal_count,
        packed_size=info.packed_size, run_count=info.run_count)


def _inspect(source: ReadableBuffer) -> _native.ArchiveInfo:
    info = _native.new_archive_info()
    status = _native.function("yurn_inspect")(source.pointer, source.size, ctypes.byref(info))
    problem = info.problem.decode("utf-8", "replace") if info.problem else None
    _errors.check(status, problem)
    return info
