"""Files of framed streams: YurnFile (an io.BufferedIOBase) and open().

Reading restores every stream of the file in turn (a single archive too, once the file has
ended), in whatever pieces the caller asks for; writing compresses into one framed stream,
ended on close. A file cut short raises EOFError, as lzma's files do.
"""

from __future__ import annotations

import builtins
import io
import os
from typing import IO, Any, Optional, Union

from ._errors import YurnTruncatedError
from ._options import BytesLike
from ._streams import YurnCompressor, YurnDecompressor

# Bytes read from the underlying file at a time.
_READ_SIZE = 1 << 16

PathOrFile = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]]


class _RestoringReader(io.RawIOBase):
    """The restored bytes of a file of streams, as a raw stream that BufferedReader reads."""

    def __init__(self, fp: IO[bytes], precondition: Optional[BytesLike],
                 memory_budget: Optional[int]) -> None:
        self._fp = fp
        self._settings = {"precondition": precondition, "memory_budget": memory_budget}
        self._decompressor = YurnDecompressor(**self._settings)
        self._input_ended = False
        self._stream_started = False
        self._at_end = False
        self._position = 0
        self._start = fp.tell() if fp.seekable() else None

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return self._start is not None

    def readinto(self, buffer: Any) -> int:
        with memoryview(buffer) as view, view.cast("B") as target:
            data = self._read(len(target))
            target[:len(data)] = data
        return len(data)

    def _read(self, size: int) -> bytes:
        if self._at_end or size <= 0:
            return b""
        while True:
            if self._decompressor.eof:
                leftover = self._decompressor.unused_data or self._fp.read(_READ_SIZE)
                if not leftover:
                    self._at_end = True
                    return b""
                self._decompressor = YurnDecompressor(**self._settings)
                data = self._decompressor.decompress(leftover, size)
            elif self._decompressor.needs_input and not self._input_ended:
                chunk = self._fp.read(_READ_SIZE)
                self._input_ended = not chunk
                if not chunk and not self._stream_started:
                    self._at_end = True  # an empty file holds no stream, and reads as empty
                    return b""
                self._stream_started = True
                data = self._decompressor.decompress(chunk, size, final=self._input_ended)
            else:
                data = self._decompressor.decompress(b"", size, final=self._input_ended)
                if not data and self._input_ended and not self._decompressor.eof:
                    raise YurnTruncatedError(
                        "Compressed file ended before the end-of-stream marker was reached")
            if data:
                self._position += len(data)
                return data

    def _rewind(self) -> None:
        self._fp.seek(self._start)
        self._decompressor = YurnDecompressor(**self._settings)
        self._input_ended = False
        self._stream_started = False
        self._at_end = False
        self._position = 0

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        if whence == io.SEEK_SET:
            target = offset
        elif whence == io.SEEK_CUR:
            target = self._position + offset
        elif whence == io.SEEK_END:
            while self._read(io.DEFAULT_BUFFER_SIZE):
                pass
            target = self._position + offset
        else:
            raise ValueError(f"invalid whence ({whence}, should be 0, 1 or 2)")
        if target < self._position:
            self._rewind()
        while self._position < max(target, 0):
            if not self._read(min(target - self._position, io.DEFAULT_BUFFER_SIZE)):
                break
        return self._position

    def tell(self) -> int:
        return self._position


class YurnFile(io.BufferedIOBase):
    """A file of yurn streams, read restored or written compressed.

    filename is a name or path (opened and closed by this object) or a file object in binary
    mode. mode is 'r' (the default), 'w', 'x' or 'a', with or without 'b'; appending adds a
    stream, and the streams read back as one. Writing takes compress()'s options but single;
    reading takes precondition and memory_budget. Reading seeks by restoring again from the
    start, so seeking backwards is slow.
    """

    def __init__(self, filename: PathOrFile, mode: str = "r", *, coder: int = 9,
                 lzp: bool = False, run_transform: bool = True,
                 precondition: Optional[BytesLike] = None, best: bool = False,
                 threads: int = 0, block_size: Optional[int] = None,
                 memory_budget: Optional[int] = None, lru: bool = False) -> None:
        self._fp: Optional[IO[bytes]] = None
        self._owns_fp = False
        self._reader: Optional[io.BufferedReader] = None
        self._compressor: Optional[YurnCompressor] = None
        self._position = 0
        plain_mode = mode.replace("b", "")
        if plain_mode not in ("r", "w", "x", "a") or len(mode) != len(set(mode)):
            raise ValueError(f"invalid mode: {mode!r}")
        if isinstance(filename, (str, bytes, os.PathLike)):
            self._fp = builtins.open(filename, plain_mode + "b")
            self._owns_fp = True
            self.name = os.fspath(filename)
        elif hasattr(filename, "read" if plain_mode == "r" else "write"):
            self._fp = filename
            name = getattr(filename, "name", None)
            if isinstance(name, (str, bytes)):
                self.name = name
        else:
            raise TypeError("filename must be a str, bytes or os.PathLike object, or a file")
        self._mode = plain_mode
        try:
            if plain_mode == "r":
                raw = _RestoringReader(self._fp, precondition, memory_budget)
                self._reader = io.BufferedReader(raw)
            else:
                self._compressor = YurnCompressor(
                    coder=coder, lzp=lzp, run_transform=run_transform,
                    precondition=precondition, best=best, threads=threads,
                    block_size=block_size, memory_budget=memory_budget, lru=lru)
        except BaseException:
            self._close_fp()
            raise

    @property
    def mode(self) -> str:
        """'rb' when reading, 'wb' when writing (or appending)."""
        return "rb" if self._mode == "r" else "wb"

    @property
    def closed(self) -> bool:
        """True once close() was called."""
        return self._fp is None

    def _close_fp(self) -> None:
        fp, self._fp = self._fp, None
        if fp is not None and self._owns_fp:
            fp.close()

    def close(self) -> None:
        """Ends the stream being written (if any) and closes a file this object opened."""
        if self._fp is None:
            return
        try:
            if self._compressor is not None:
                self._fp.write(self._compressor.flush())
                self._compressor = None
            elif self._reader is not None:
                self._reader.close()
                self._reader = None
        finally:
            self._close_fp()

    def _check_open(self) -> None:
        if self._fp is None:
            raise ValueError("I/O operation on closed file")

    def _check_reading(self) -> io.BufferedReader:
        self._check_open()
        if self._reader is None:
            raise io.UnsupportedOperation("File not open for reading")
        return self._reader

    def _check_writing(self) -> YurnCompressor:
        self._check_open()
        if self._compressor is None:
            raise io.UnsupportedOperation("File not open for writing")
        return self._compressor

    def fileno(self) -> int:
        """The descriptor of the underlying file."""
        self._check_open()
        return self._fp.fileno()

    def readable(self) -> bool:
        """True when open for reading."""
        self._check_open()
        return self._reader is not None

    def writable(self) -> bool:
        """True when open for writing or appending."""
        self._check_open()
        return self._compressor is not None

    def seekable(self) -> bool:
        """True when reading a file that can seek."""
        return self.readable() and self._reader.seekable()

    def read(self, size: Optional[int] = -1) -> bytes:
        """Reads up to size restored bytes (all that are left when size is negative or None)."""
        return self._check_reading().read(-1 if size is None else size)

    def read1(self, size: int = -1) -> bytes:
        """Reads up to size restored bytes with at most one read of the underlying file."""
        reader = self._check_reading()
        return reader.read1(size if size >= 0 else io.DEFAULT_BUFFER_SIZE)

    def readinto(self, buffer: Any) -> int:
        """Reads restored bytes into buffer; returns how many."""
        return self._check_reading().readinto(buffer)

    def peek(self, size: int = -1) -> bytes:
        """Restored bytes ahead, without moving: at least one unless at the end."""
        return self._check_reading().peek(size)

    def readline(self, size: Optional[int] = -1) -> bytes:
        """Reads restored bytes up to and with the next b'\\n' (at most size of them)."""
        return self._check_reading().readline(-1 if size is None else size)

    def write(self, data: BytesLike) -> int:
        """Compresses data into the stream; returns its length in bytes."""
        compressor = self._check_writing()
        with memoryview(data) as view:
            length = view.nbytes
        self._fp.write(compressor.compress(data))
        self._position += length
        return length

    def flush(self) -> None:
        """Flushes the underlying file; the block being gathered stays open (a flush that ends
        it early would change the stream's bytes)."""
        self._check_open()
        if self._compressor is not None and hasattr(self._fp, "flush"):
            self._fp.flush()

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        """Moves in the restored data (reading only): forward by restoring, back by starting
        over."""
        return self._check_reading().seek(offset, whence)

    def tell(self) -> int:
        """The position in the restored data (reading) or in the data written."""
        self._check_open()
        return self._reader.tell() if self._reader is not None else self._position


def open(file: PathOrFile, mode: str = "rb", *, coder: int = 9, lzp: bool = False,
         run_transform: bool = True, precondition: Optional[BytesLike] = None,
         best: bool = False, threads: int = 0, block_size: Optional[int] = None,
         memory_budget: Optional[int] = None, lru: bool = False,
         encoding: Optional[str] = None, errors: Optional[str] = None,
         newline: Optional[str] = None) -> Union[YurnFile, io.TextIOWrapper]:
    """Opens a file of yurn streams in binary mode ('rb', 'wb', 'xb', 'ab'; the default 'rb')
    or text mode ('rt', 'wt', 'xt', 'at'), by name, path or file object.

    Binary modes return a YurnFile; text modes wrap it in io.TextIOWrapper with encoding,
    errors and newline, which binary modes do not take. The other options are YurnFile's.
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
    else:
        for name, value in (("encoding", encoding), ("errors", errors), ("newline", newline)):
            if value is not None:
                raise ValueError(f"Argument '{name}' not supported in binary mode")
    binary = YurnFile(file, mode.replace("t", ""), coder=coder, lzp=lzp,
                      run_transform=run_transform, precondition=precondition, best=best,
                      threads=threads, block_size=block_size, memory_budget=memory_budget,
                      lru=lru)
    if "t" in mode:
        return io.TextIOWrapper(binary, io.text_encoding(encoding), errors, newline)
    return binary
