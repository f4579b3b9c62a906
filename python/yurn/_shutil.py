"""shutil's archive formats for tar files of yurn streams (.tar.yrn)."""

from __future__ import annotations

import os
import shutil
import tarfile
from typing import Any, Optional

from ._file import YurnFile

ARCHIVE_FORMAT = "yurntar"
EXTENSIONS = [".tar.yrn"]


def _make_tar_yrn(base_name: str, base_dir: str, verbose: int = 0, dry_run: int = 0,
                  owner: Optional[str] = None, group: Optional[str] = None,
                  logger: Any = None, **options: Any) -> str:
    """shutil.make_archive's function: base_name + '.tar.yrn' holding base_dir."""
    archive_name = base_name + EXTENSIONS[0]
    archive_dir = os.path.dirname(archive_name)
    if archive_dir and not os.path.exists(archive_dir):
        if not dry_run:
            os.makedirs(archive_dir)
    if logger is not None:
        logger.info("Creating tar archive %s", archive_name)
    if dry_run:
        return archive_name
    with YurnFile(archive_name, "w", **options) as packed, \
            tarfile.open(fileobj=packed, mode="w|") as tar:
        tar.add(base_dir)
    return archive_name


def _unpack_tar_yrn(filename: str, extract_dir: str, **options: Any) -> None:
    """shutil.unpack_archive's function: extracts filename into extract_dir."""
    with YurnFile(filename, "r", **options) as packed, \
            tarfile.open(fileobj=packed, mode="r|") as tar:
        if hasattr(tarfile, "data_filter"):
            tar.extractall(extract_dir, filter="data")
        else:  # pragma: no cover - Pythons without extraction filters
            tar.extractall(extract_dir)


def register_shutil_formats() -> None:
    """Registers 'yurntar' with shutil: make_archive(name, 'yurntar', ...) writes name.tar.yrn,
    and unpack_archive() extracts .tar.yrn files. Registering again replaces the entries."""
    shutil.register_archive_format(ARCHIVE_FORMAT, _make_tar_yrn, [],
                                   "tar file of a yurn stream")
    if ARCHIVE_FORMAT in (name for name, _, _ in shutil.get_unpack_formats()):
        shutil.unregister_unpack_format(ARCHIVE_FORMAT)
    shutil.register_unpack_format(ARCHIVE_FORMAT, EXTENSIONS, _unpack_tar_yrn, [],
                                  "tar file of a yurn stream")


def unregister_shutil_formats() -> None:
    """Removes what register_shutil_formats() registered (nothing when it was not)."""
    if ARCHIVE_FORMAT in (name for name, _ in shutil.get_archive_formats()):
        shutil.unregister_archive_format(ARCHIVE_FORMAT)
    if ARCHIVE_FORMAT in (name for name, _, _ in shutil.get_unpack_formats()):
        shutil.unregister_unpack_format(ARCHIVE_FORMAT)
