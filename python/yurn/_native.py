"""The shared library and its C declarations, as ctypes sees them.

Finds libyurn (the YURN_LIBRARY variable, then beside the package, then the system's names),
declares the structs of yurn.h field for field and the prototypes of the functions used. The
library is loaded with ctypes.CDLL, which releases the GIL for the length of every call.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
from pathlib import Path
from typing import Iterator

# The library's major version is its soname's number: the ABI these declarations follow.
LIBRARY_MAJOR = 1
LIBRARY_ENVIRONMENT_VARIABLE = "YURN_LIBRARY"

# enum yurn_status
OK = 0
BAD_OPTIONS = 1
INPUT_TOO_LARGE = 2
OUTPUT_TOO_SMALL = 3
OUT_OF_MEMORY = 4
NOT_AN_ARCHIVE = 5
OTHER_VERSION = 6
PRECONDITION_NEEDED = 7
DAMAGED_ARCHIVE = 8
CRC_MISMATCH = 9
INTERNAL_ERROR = 10
UNKNOWN_CODER = 11
RUN_MODEL_FAULT = 12
MEMORY_BUDGET = 13
CANCELLED = 14
TRUNCATED = 15
PRECONDITION_UNEXPECTED = 16

# enum yurn_stream_op
STREAM_CONTINUE = 0
STREAM_FLUSH = 1
STREAM_FINISH = 2

KIND_SINGLE = 1
KIND_FRAMED = 2

FLAG_PRECONDITION = 1
FLAG_LRU = 2
FLAG_RUN_TRANSFORM = 4
FLAG_LZP = 8

CODER_COUNT = 20
CODER_STORED = 255
MAX_BLOCK_SIZE = 0xFFFFFFFF

ReportFunction = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)
ProgressFunction = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64)
FailureFunction = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class Options(ctypes.Structure):
    """struct yurn_options."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("coder", ctypes.c_int),
        ("best_coder", ctypes.c_int),
        ("lzp", ctypes.c_int),
        ("run_transform", ctypes.c_int),
        ("lru", ctypes.c_int),
        ("precondition", ctypes.c_void_p),
        ("precondition_size", ctypes.c_size_t),
        ("threads", ctypes.c_int),
        ("block_size", ctypes.c_uint64),
        ("model_memory_budget", ctypes.c_uint64),
        ("memory_budget", ctypes.c_uint64),
        ("report", ReportFunction),
        ("progress", ProgressFunction),
        ("failure", FailureFunction),
        ("user", ctypes.c_void_p),
    ]


class ArchiveInfo(ctypes.Structure):
    """struct yurn_archive_info."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("kind", ctypes.c_int),
        ("original_size", ctypes.c_uint64),
        ("archive_size", ctypes.c_uint64),
        ("unchecked_bytes", ctypes.c_uint64),
        ("frame_count", ctypes.c_uint64),
        ("stream_count", ctypes.c_uint64),
        ("block_size", ctypes.c_uint64),
        ("version", ctypes.c_int),
        ("revision", ctypes.c_int),
        ("coder", ctypes.c_int),
        ("flags", ctypes.c_int),
        ("header_size", ctypes.c_uint64),
        ("crc", ctypes.c_uint32),
        ("literal_count", ctypes.c_uint32),
        ("packed_size", ctypes.c_uint32),
        ("run_count", ctypes.c_uint32),
        ("problem", ctypes.c_char_p),
    ]


class InBuffer(ctypes.Structure):
    """struct yurn_in_buffer."""

    _fields_ = [("src", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


class OutBuffer(ctypes.Structure):
    """struct yurn_out_buffer."""

    _fields_ = [("dst", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


_size_p = ctypes.POINTER(ctypes.c_size_t)
_options_p = ctypes.POINTER(Options)
_stream_p = ctypes.c_void_p

# name: (result, argument types)
_PROTOTYPES = {
    "yurn_version_number": (ctypes.c_uint, []),
    "yurn_version_string": (ctypes.c_char_p, []),
    "yurn_status_text": (ctypes.c_char_p, [ctypes.c_int]),
    "yurn_options_init_sized": (None, [_options_p, ctypes.c_size_t]),
    "yurn_archive_info_init_sized": (None, [ctypes.POINTER(ArchiveInfo), ctypes.c_size_t]),
    "yurn_compress_bound": (ctypes.c_size_t, [ctypes.c_size_t]),
    "yurn_compress": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                     ctypes.c_size_t, _size_p, _options_p]),
    "yurn_frames_bound": (ctypes.c_size_t, [ctypes.c_size_t, _options_p]),
    "yurn_compress_frames": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                            ctypes.c_size_t, _size_p, _options_p]),
    "yurn_inspect": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ArchiveInfo)]),
    "yurn_restore": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                    ctypes.c_size_t, _size_p, _options_p]),
    "yurn_compress_stream_create": (ctypes.c_int, [ctypes.POINTER(_stream_p), _options_p]),
    "yurn_compress_stream_free": (None, [_stream_p]),
    "yurn_compress_stream_step": (ctypes.c_int, [_stream_p, ctypes.POINTER(OutBuffer),
                                                 ctypes.POINTER(InBuffer), ctypes.c_int, _size_p]),
    "yurn_restore_stream_create": (ctypes.c_int, [ctypes.POINTER(_stream_p), _options_p]),
    "yurn_restore_stream_free": (None, [_stream_p]),
    "yurn_restore_stream_step": (ctypes.c_int, [_stream_p, ctypes.POINTER(OutBuffer),
                                                ctypes.POINTER(InBuffer), ctypes.c_int,
                                                ctypes.POINTER(ctypes.c_int)]),
    "yurn_restore_stream_reset": (None, [_stream_p]),
}


def _candidates() -> Iterator[str]:
    """Where the library may be, in the order tried."""
    named = os.environ.get(LIBRARY_ENVIRONMENT_VARIABLE)
    if named:
        yield named
        return
    package = Path(__file__).resolve().parent
    soname = f"libyurn.so.{LIBRARY_MAJOR}"
    yield str(package / soname)
    # Installed by CMake: <prefix>/lib/pythonX.Y/site-packages/yurn beside <prefix>/lib/libyurn.
    if package.parent.name in ("site-packages", "dist-packages"):
        yield str(package.parent.parent.parent / soname)
    found = ctypes.util.find_library("yurn")
    if found:
        yield found
    yield soname


def _load() -> ctypes.CDLL:
    tried = []
    for candidate in _candidates():
        if os.sep in candidate and not os.path.exists(candidate):
            tried.append(candidate)
            continue
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            tried.append(f"{candidate} ({error})")
            continue
        _declare(library)
        major = library.yurn_version_number() // 10000
        if major != LIBRARY_MAJOR:
            tried.append(f"{candidate} (version {major}, not {LIBRARY_MAJOR})")
            continue
        return library
    raise ImportError("the yurn shared library was not found; set "
                      f"{LIBRARY_ENVIRONMENT_VARIABLE} to its path (tried: {'; '.join(tried)})")


def _declare(library: ctypes.CDLL) -> None:
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name, None)
        if function is None:
            continue  # checked on use, so that a library without streams still compresses
        function.restype = result
        function.argtypes = arguments


lib = _load()


def function(name: str):
    """The library's function of that name; NotImplementedError when this library lacks it."""
    found = getattr(lib, name, None)
    if found is None:
        raise NotImplementedError(f"the yurn library at {lib._name} has no {name}")
    return found


def status_text(status: int) -> str:
    """The library's one line for a status."""
    return function("yurn_status_text")(status).decode("utf-8", "replace")


def new_options() -> Options:
    options = Options()
    function("yurn_options_init_sized")(ctypes.byref(options), ctypes.sizeof(Options))
    return options


def new_archive_info() -> ArchiveInfo:
    info = ArchiveInfo()
    function("yurn_archive_info_init_sized")(ctypes.byref(info), ctypes.sizeof(ArchiveInfo))
    return info


def version_string() -> str:
    """The version of the library loaded, as "1.0.0"."""
    return function("yurn_version_string")().decode("ascii")


def version_number() -> int:
    """The version of the library loaded, as major * 10000 + minor * 100 + patch."""
    return int(function("yurn_version_number")())

