"""yurn: PPM compression of bytes and files, in framed streams or single archives.

    import yurn
    packed = yurn.compress(b"data to pack, data to pack")
    assert yurn.decompress(packed) == b"data to pack, data to pack"

compress() and decompress() take whole buffers; YurnCompressor and YurnDecompressor take
pieces; open() and YurnFile read and write files, in binary or text modes; archive_info() says
what an archive holds. Every failure is a YurnError. The module calls the yurn shared library
through ctypes, found by the YURN_LIBRARY variable, then beside the package, then by the
system's library names; the GIL is released while it codes, so threads compress in parallel.
"""

from ._errors import (Status, YurnCancelledError, YurnDamagedError, YurnError, YurnFormatError,
                      YurnMemoryError, YurnOptionsError, YurnPreconditionError,
                      YurnTruncatedError)
from ._file import YurnFile, open
from ._native import CODER_COUNT, CODER_STORED, version_number, version_string
from ._oneshot import ArchiveInfo, archive_info, compress, decompress
from ._shutil import register_shutil_formats, unregister_shutil_formats
from ._streams import YurnCompressor, YurnDecompressor

DEFAULT_CODER = 9
DEFAULT_BLOCK_SIZE = 16 << 20

__all__ = [
    "ArchiveInfo", "CODER_COUNT", "Status", "CODER_STORED", "DEFAULT_BLOCK_SIZE", "DEFAULT_CODER",
    "YurnCancelledError", "YurnCompressor", "YurnDamagedError", "YurnDecompressor", "YurnError",
    "YurnFile", "YurnFormatError", "YurnMemoryError", "YurnOptionsError",
    "YurnPreconditionError", "YurnTruncatedError", "archive_info", "compress", "decompress",
    "open", "register_shutil_formats", "unregister_shutil_formats", "version_number",
    "version_string",
]
