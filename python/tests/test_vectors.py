"""The program's expected archives: compress(single=True) with each row's flags writes the
same bytes, decompress() restores the input, and the C API's program writes the same again."""

from __future__ import annotations

import os
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import yurn

from support import vectors

# The rows run on a few threads at once, as the module's callers may.
_WORKERS = 4


def _check_row(row):
    """(row, archive written, input restored from the expected archive)."""
    options = row.compress_options()
    archive = yurn.compress(row.input.read_bytes(), **options)
    restored = yurn.decompress(row.archive.read_bytes(), precondition=options.get("precondition"))
    return row, archive, restored


class ExpectedArchives(unittest.TestCase):
    def test_every_row_writes_its_archive_and_restores_its_input(self):
        rows = vectors()
        self.assertGreater(len(rows), 100)
        with ThreadPoolExecutor(_WORKERS) as pool:
            for row, archive, restored in pool.map(_check_row, rows):
                with self.subTest(input=row.input.name, flags=row.flags):
                    self.assertEqual(archive, row.archive.read_bytes())
                    self.assertEqual(restored, row.input.read_bytes())

    def test_framed_streams_of_every_input_restore_it(self):
        for source in sorted({row.input for row in vectors()}):
            with self.subTest(input=source.name):
                data = source.read_bytes()
                packed = yurn.compress(data, block_size=max(1, len(data) // 3))
                self.assertEqual(yurn.archive_info(packed).kind, "framed")
                self.assertEqual(yurn.decompress(packed), data)


@unittest.skipUnless(os.environ.get("YURN_API_COMPRESS"), "YURN_API_COMPRESS names no program")
class SameAsTheCApi(unittest.TestCase):
    """The module's bytes against a C program's calls of the same functions."""

    CASES = [
        ("canterbury/fields.c", "single", 9, {}),
        ("canterbury/grammar.lsp", "single", 3, {"lzp": True}),
        ("canterbury/xargs.1", "framed", 9, {"block_size": 1000}),
        ("canterbury/cp.html", "framed", 12, {"block_size": 4096, "run_transform": False}),
        ("canterbury/sum", "framed", 0, {}),
    ]

    def test_archives_equal_the_c_apis(self):
        from support import SHARED_DIR
        with tempfile.TemporaryDirectory() as scratch:
            for name, kind, coder, extra in self.CASES:
                with self.subTest(input=name, kind=kind):
                    source = SHARED_DIR / "corpus" / name
                    output = Path(scratch) / "out"
                    subprocess.run([os.environ["YURN_API_COMPRESS"], kind, str(coder),
                                    str(int(extra.get("lzp", False))),
                                    str(int(extra.get("run_transform", True))),
                                    str(extra.get("block_size", 0)), str(source), str(output)],
                                   check=True)
                    ours = yurn.compress(source.read_bytes(), coder=coder,
                                         single=kind == "single", **extra)
                    self.assertEqual(ours, output.read_bytes())


if __name__ == "__main__":
    unittest.main()
