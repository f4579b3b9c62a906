"""The exceptions: YurnError and one subclass for each kind of failure a caller tells apart.

Every status of the library maps to one class; the exception keeps the status (.status) and
says what failed in the library's own words.
"""

from __future__ import annotations

import enum
from typing import Optional

from . import _native


class Status(enum.IntEnum):
    """The library's statuses, as YurnError.status holds them."""

    OK = _native.OK
    BAD_OPTIONS = _native.BAD_OPTIONS
    INPUT_TOO_LARGE = _native.INPUT_TOO_LARGE
    OUTPUT_TOO_SMALL = _native.OUTPUT_TOO_SMALL
    OUT_OF_MEMORY = _native.OUT_OF_MEMORY
    NOT_AN_ARCHIVE = _native.NOT_AN_ARCHIVE
    OTHER_VERSION = _native.OTHER_VERSION
    PRECONDITION_NEEDED = _native.PRECONDITION_NEEDED
    DAMAGED_ARCHIVE = _native.DAMAGED_ARCHIVE
    CRC_MISMATCH = _native.CRC_MISMATCH
    INTERNAL_ERROR = _native.INTERNAL_ERROR
    UNKNOWN_CODER = _native.UNKNOWN_CODER
    RUN_MODEL_FAULT = _native.RUN_MODEL_FAULT
    MEMORY_BUDGET = _native.MEMORY_BUDGET
    CANCELLED = _native.CANCELLED
    TRUNCATED = _native.TRUNCATED
    PRECONDITION_UNEXPECTED = _native.PRECONDITION_UNEXPECTED


def _status(value: int) -> int:
    try:
        return Status(value)
    except ValueError:
        return value  # a status of a later library


class YurnError(Exception):
    """A call into the yurn library failed; .status is the library's status (a Status)."""

    def __init__(self, message: str, status: int = Status.INTERNAL_ERROR) -> None:
        super().__init__(message)
        self.status = _status(status)


class YurnOptionsError(YurnError, ValueError):
    """An invalid option or argument (also a ValueError)."""


class YurnFormatError(YurnError):
    """The data is no archive this library reads: another format, version or coder."""


class YurnDamagedError(YurnError):
    """The archive is damaged: inconsistent, cut short, or its data fails its check."""


class YurnTruncatedError(YurnDamagedError, EOFError):
    """The input ended inside a framed stream (also an EOFError, as file objects raise)."""


class YurnPreconditionError(YurnError):
    """The archive needs precondition data that was not given, or was made without any."""


class YurnMemoryError(YurnError):
    """Memory ran out, or a model would outgrow the memory budget."""


class YurnCancelledError(YurnError):
    """The progress callback asked to stop."""


_CLASS_OF_STATUS = {
    _native.BAD_OPTIONS: YurnOptionsError,
    _native.NOT_AN_ARCHIVE: YurnFormatError,
    _native.OTHER_VERSION: YurnFormatError,
    _native.UNKNOWN_CODER: YurnFormatError,
    _native.DAMAGED_ARCHIVE: YurnDamagedError,
    _native.CRC_MISMATCH: YurnDamagedError,
    _native.TRUNCATED: YurnTruncatedError,
    _native.PRECONDITION_NEEDED: YurnPreconditionError,
    _native.PRECONDITION_UNEXPECTED: YurnPreconditionError,
    _native.OUT_OF_MEMORY: YurnMemoryError,
    _native.MEMORY_BUDGET: YurnMemoryError,
    _native.CANCELLED: YurnCancelledError,
}


def error_for(status: int, detail: Optional[str] = None) -> YurnError:
    """The exception for a failed status, with the library's line on it and any detail."""
    message = _native.status_text(status)
    if detail and detail != message:
        message = f"{message}: {detail}"
    return _CLASS_OF_STATUS.get(status, YurnError)(message, status)


def check(status: int, detail: Optional[str] = None) -> None:
    """Raises the exception for status unless it is YURN_OK."""
    if status != _native.OK:
        raise error_for(status, detail)


def bad_option(message: str) -> YurnOptionsError:
    return YurnOptionsError(message, _native.BAD_OPTIONS)
