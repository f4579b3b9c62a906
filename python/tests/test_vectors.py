"""The program's expected archives: compress(single=True) with each row's flags writes the
same bytes and decompress() restores the input; a plain C caller of the API and the yrn program
write the module's bytes too."""

from __future__ import annotations

import os
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import yurn

from support import SHARED_DIR, vectors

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


# (input, single, coder, other options): single archives and framed streams of several blocks.
CASES = [
    ("canterbury/fields.c", True, 9, {}),
    ("canterbury/grammar.lsp", True, 3, {"lzp": True}),
    ("canterbury/xargs.1", False, 9, {"block_size": 1000}),
    ("canterbury/cp.html", False, 12, {"block_size": 4096, "run_transform": False}),
    ("canterbury/sum", False, 0, {}),
]


def _ours(name, single, coder, extra):
    return yurn.compress((SHARED_DIR / "corpus" / name).read_bytes(), coder=coder, single=single,
                         **extra)


class SameAsTheCAndThePrograms(unittest.TestCase):
    """The module's bytes against a plain C caller's and the yrn program's."""

    @unittest.skipUnless(os.environ.get("YURN_API_COMPRESS"), "YURN_API_COMPRESS names no program")
    def test_archives_equal_the_c_apis(self):
        with tempfile.TemporaryDirectory() as scratch:
            output = Path(scratch) / "out"
            for name, single, coder, extra in CASES:
                with self.subTest(input=name, single=single):
                    subprocess.run([os.environ["YURN_API_COMPRESS"],
                                    "single" if single else "framed", str(coder),
                                    str(int(extra.get("lzp", False))),
                                    str(int(extra.get("run_transform", True))),
                                    str(extra.get("block_size", 0)),
                                    str(SHARED_DIR / "corpus" / name), str(output)], check=True)
                    self.assertEqual(_ours(name, single, coder, extra), output.read_bytes())

    @unittest.skipUnless(os.environ.get("YURN_YRN_PROGRAM"), "YURN_YRN_PROGRAM names no program")
    def test_archives_equal_the_yrn_programs(self):
        for name, single, coder, extra in CASES:
            with self.subTest(input=name, single=single):
                arguments = [os.environ["YURN_YRN_PROGRAM"], "-c", "-q", f"--coder={coder}"]
                arguments += ["--single"] if single else []
                arguments += ["--lzp"] if extra.get("lzp") else []
                arguments += [] if extra.get("run_transform", True) else ["--no-run-transform"]
                if "block_size" in extra:
                    arguments += [f"--block-size={extra['block_size']}"]
                done = subprocess.run(arguments + [str(SHARED_DIR / "corpus" / name)],
                                      capture_output=True, check=True)
                if not single and yurn.archive_info(done.stdout).kind != "framed":
                    self.skipTest("this yrn writes single archives only")
                self.assertEqual(_ours(name, single, coder, extra), done.stdout)


if __name__ == "__main__":
    unittest.main()
