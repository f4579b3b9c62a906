"""Incremental coding over the library's streams: YurnCompressor and YurnDecompressor.

YurnCompressor writes one framed stream from data given in pieces; YurnDecompressor restores
one framed stream (or one single archive) from pieces, with eof, unused_data, needs_input and
max_length as lzma's decompressor has them. Each object owns its stream and frees it when it
goes away.
"""

from __future__ import annotations

import ctypes
import threading
import weakref
from typing import List, Optional

from . import _native
from ._options import BytesLike, CallOptions, ReadableBuffer

# Bytes of output a step may write at once.
_OUTPUT_CHUNK = 1 << 20


def _create(kind: str, options: CallOptions) -> ctypes.c_void_p:
    handle = ctypes.c_void_p()
    options.check(_native.function(f"yurn_{kind}_stream_create")(ctypes.byref(handle),
                                                                  options.pointer))
    return handle


class YurnCompressor:
    """Compresses data given in pieces into one framed stream.

    Takes the options of compress() but single (a stream is always framed). compress() returns
    the frames complete so far, flush() the rest: with FINISH (the default) the stream ends, and
    further data starts a new stream (concatenated streams restore to their data joined); with
    FLUSH_BLOCK the current block ends as a frame and the stream goes on. The bytes of a stream
    equal compress()'s for the same data and options whatever the pieces, unless FLUSH_BLOCK
    cut a block short.
    """

    CONTINUE = _native.STREAM_CONTINUE
    FLUSH_BLOCK = _native.STREAM_FLUSH
    FINISH = _native.STREAM_FINISH

    def __init__(self, *, coder: int = 9, lzp: bool = False, run_transform: bool = True,
                 precondition: Optional[BytesLike] = None, best: bool = False, threads: int = 0,
                 block_size: Optional[int] = None, memory_budget: Optional[int] = None,
                 lru: bool = False) -> None:
        # The stream keeps a pointer to the precondition data: CallOptions holds it as long.
        self._options = CallOptions(coder=coder, lzp=lzp, run_transform=run_transform,
                                    precondition=precondition, best=best, threads=threads,
                                    block_size=block_size, memory_budget=memory_budget, lru=lru)
        self._stream = _create("compress", self._options)
        self._free = weakref.finalize(self, _native.function("yurn_compress_stream_free"),
                                      self._stream)
        self._output = ctypes.create_string_buffer(_OUTPUT_CHUNK)
        self._lock = threading.Lock()  # one step at a time, whichever thread calls

    def compress(self, data: BytesLike, mode: int = CONTINUE) -> bytes:
        """Takes data and returns the compressed bytes ready so far (often b'')."""
        if mode not in (self.CONTINUE, self.FLUSH_BLOCK, self.FINISH):
            raise ValueError(f"mode must be CONTINUE, FLUSH_BLOCK or FINISH, not {mode!r}")
        return self._step(data, mode)

    def flush(self, mode: int = FINISH) -> bytes:
        """Returns the bytes held back: ends the block (FLUSH_BLOCK) or the stream (FINISH)."""
        if mode not in (self.FLUSH_BLOCK, self.FINISH):
            raise ValueError(f"mode must be FLUSH_BLOCK or FINISH, not {mode!r}")
        return self._step(b"", mode)

    def _step(self, data: BytesLike, mode: int) -> bytes:
        with self._lock:
            return self._step_unlocked(data, mode)

    def _step_unlocked(self, data: BytesLike, mode: int) -> bytes:
        step = _native.function("yurn_compress_stream_step")
        source = ReadableBuffer(data)
        try:
            given = _native.InBuffer(source.pointer, source.size, 0)
            pending = ctypes.c_size_t(0)
            pieces: List[bytes] = []
            while True:
                out = _native.OutBuffer(ctypes.addressof(self._output), _OUTPUT_CHUNK, 0)
                self._options.check(step(self._stream, ctypes.byref(out), ctypes.byref(given),
                                         mode, ctypes.byref(pending)))
                if out.pos:
                    pieces.append(ctypes.string_at(self._output, out.pos))
                if given.pos < given.size or out.pos == out.size:
                    continue
                if mode == self.CONTINUE or pending.value == 0:
                    return b"".join(pieces)
        finally:
            source.release()


class YurnDecompressor:
    """Restores one framed stream, or one single archive, from data given in pieces.

    decompress() returns what it restored so far; eof turns True at the stream's end, and
    unused_data then holds the bytes given past it. A single archive holds no length of its
    own: it is restored when decompress() is called with final=True, which says that no data
    follows; a framed stream not yet ended then raises YurnTruncatedError (an EOFError).
    """

    def __init__(self, *, precondition: Optional[BytesLike] = None,
                 memory_budget: Optional[int] = None) -> None:
        self._options = CallOptions(precondition=precondition, memory_budget=memory_budget)
        self._stream = _create("restore", self._options)
        self._free = weakref.finalize(self, _native.function("yurn_restore_stream_free"),
                                      self._stream)
        self._output = ctypes.create_string_buffer(_OUTPUT_CHUNK)
        self._held = b""  # input given but not yet taken by the library
        self._eof = False
        self._unused_data = b""
        self._needs_input = True
        self._lock = threading.Lock()  # one step at a time, whichever thread calls

    @property
    def eof(self) -> bool:
        """True once the end of the stream was reached."""
        return self._eof

    @property
    def unused_data(self) -> bytes:
        """The data given past the end of the stream (b'' until eof)."""
        return self._unused_data

    @property
    def needs_input(self) -> bool:
        """False when decompress() may give more output without more input (max_length
        stopped it, or input is still held); True otherwise."""
        return self._needs_input

    def decompress(self, data: BytesLike, max_length: int = -1, *, final: bool = False) -> bytes:
        """Restores what it can of data (after any input still held) and returns it: at most
        max_length bytes when that is not negative. final=True says that no data follows."""
        with self._lock:
            return self._decompress_unlocked(data, max_length, final)

    def _decompress_unlocked(self, data: BytesLike, max_length: int, final: bool) -> bytes:
        if self._eof:
            raise EOFError("End of stream already reached")
        if self._held:
            data = self._held + bytes(data)
        step = _native.function("yurn_restore_stream_step")
        source = ReadableBuffer(data)
        try:
            given = _native.InBuffer(source.pointer, source.size, 0)
            ended = ctypes.c_int(0)
            pieces: List[bytes] = []
            room = max_length if max_length >= 0 else None
            limit_reached = room == 0
            while not limit_reached:
                size = _OUTPUT_CHUNK if room is None else min(room, _OUTPUT_CHUNK)
                out = _native.OutBuffer(ctypes.addressof(self._output), size, 0)
                taken_before = given.pos
                self._options.check(step(self._stream, ctypes.byref(out), ctypes.byref(given),
                                         int(final), ctypes.byref(ended)))
                if out.pos:
                    pieces.append(ctypes.string_at(self._output, out.pos))
                    if room is not None:
                        room -= out.pos
                        limit_reached = room == 0
                if ended.value:
                    self._eof = True
                    self._unused_data = ctypes.string_at(given.src + given.pos,
                                                         given.size - given.pos) \
                        if given.pos < given.size else b""
                    break
                if out.pos == out.size:
                    continue  # more may be ready
                progressed = out.pos > 0 or given.pos != taken_before
                if not progressed or (given.pos == given.size and not final):
                    break  # all taken that can be; with final, on until the stream's end
            if self._eof:
                self._held = b""
            else:
                self._held = ctypes.string_at(given.src + given.pos, given.size - given.pos) \
                    if given.pos < given.size else b""
            self._needs_input = not self._eof and not self._held and not limit_reached
            return b"".join(pieces)
        finally:
            source.release()
