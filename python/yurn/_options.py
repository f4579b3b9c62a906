"""Keyword arguments into a struct yurn_options, and the buffers the library reads from.

A CallOptions holds the struct with everything it points to (the precondition data, the
failure callback), so that all of it lives as long as the call or the stream that uses it.
"""

from __future__ import annotations

import ctypes
import os
from typing import Any, List, Optional

from . import _errors, _native

BytesLike = Any  # bytes, bytearray, memoryview or any other object with the buffer protocol


def _count(name: str, value: Optional[int], *, least: int, most: Optional[int] = None) -> int:
    """value checked as an integer option; None is 0, the library's default."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int or None, not {type(value).__name__}")
    if value < least or (most is not None and value > most):
        bound = f"{least}..{most}" if most is not None else f"at least {least}"
        raise _errors.bad_option(f"{name} must be {bound}, not {value}")
    return value


class ReadableBuffer:
    """A pointer to the bytes of a bytes-like object, valid while this object lives."""

    def __init__(self, data: BytesLike) -> None:
        view = memoryview(data)
        if not view.c_contiguous:
            view = memoryview(view.tobytes())
        view = view.cast("B")
        self.size = view.nbytes
        # The address is read out of the ctypes objects, as ctypes.cast would tie them into a
        # reference cycle that keeps the caller's object exported until a garbage collection.
        if view.readonly:
            # bytes hands ctypes its own buffer; other read-only views are copied once.
            data = view.obj if isinstance(view.obj, bytes) and len(view.obj) == self.size \
                else view.tobytes()
            self._keep = ctypes.c_char_p(data)
            address = ctypes.c_void_p.from_address(ctypes.addressof(self._keep)).value
        else:
            self._keep = (ctypes.c_char * self.size).from_buffer(view) if self.size else None
            address = ctypes.addressof(self._keep) if self.size else None
        self.pointer = ctypes.c_void_p(address)
        self._view = view

    def release(self) -> None:
        """Gives the object back (a bytearray may be resized again)."""
        self.pointer = None
        self._keep = None
        self._view.release()


class CallOptions:
    """struct yurn_options for one call or one stream, with its failure line collected."""

    def __init__(self, *, coder: int = 9, lzp: bool = False, run_transform: bool = True,
                 precondition: Optional[BytesLike] = None, best: bool = False, threads: int = 0,
                 block_size: Optional[int] = None, memory_budget: Optional[int] = None,
                 lru: bool = False) -> None:
        self.struct = _native.new_options()
        self.struct.coder = _count("coder", coder, least=0, most=_native.CODER_COUNT - 1)
        self.struct.best_coder = bool(best)
        self.struct.lzp = bool(lzp)
        self.struct.run_transform = bool(run_transform)
        self.struct.lru = bool(lru)
        self.struct.threads = _count("threads", threads, least=0, most=2**31 - 1)
        self.struct.block_size = _count("block_size", block_size, least=1,
                                        most=_native.MAX_BLOCK_SIZE)
        # None: the default budget, as the programs set it, so that a call on every core
        # never asks for more memory than the process may have.
        budget = _count("memory_budget", memory_budget, least=1, most=2**64 - 1)
        budget = budget or default_memory_budget()
        self.struct.model_memory_budget = budget
        self.struct.memory_budget = budget
        self._precondition = None
        if precondition is not None:
            self._precondition = ReadableBuffer(precondition)
            self.struct.precondition = self._precondition.pointer.value or \
                ctypes.addressof(_EMPTY)
            self.struct.precondition_size = self._precondition.size
        # The callback keeps a list of its own, not self: no cycle holds the data given.
        failures: List[str] = []

        def note_failure(_user: Any, message: Optional[bytes]) -> None:
            if message:
                failures.append(message.decode("utf-8", "replace").rstrip("\n"))

        self._failures = failures
        self._failure_function = _native.FailureFunction(note_failure)
        self.struct.failure = self._failure_function

    @property
    def failure(self) -> Optional[str]:
        """The last failure line the library gave, if any."""
        return self._failures[-1] if self._failures else None

    @property
    def pointer(self) -> Any:
        return ctypes.byref(self.struct)

    def check(self, status: int) -> None:
        """Raises the error of status, with the failure line the library gave, unless OK."""
        _errors.check(status, self.failure)


def default_memory_budget() -> int:
    """Three quarters of the memory the process may have: physical memory, or its address-space
    or data limit when lower (0 when none can be read: no limit)."""
    try:
        memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (ValueError, OSError, AttributeError):
        memory = 0
    try:
        import resource
        for limit in (resource.RLIMIT_AS, resource.RLIMIT_DATA):
            soft = resource.getrlimit(limit)[0]
            if soft != resource.RLIM_INFINITY and 0 < soft and (memory == 0 or soft < memory):
                memory = soft
    except (ImportError, ValueError, OSError):
        pass
    return memory // 4 * 3


# Precondition data of no bytes is still data: the library tells it from none by a non-NULL
# pointer.
_EMPTY = ctypes.c_char(0)


def restore_options(precondition: Optional[BytesLike], memory_budget: Optional[int]) -> CallOptions:
    return CallOptions(precondition=precondition, memory_budget=memory_budget)
