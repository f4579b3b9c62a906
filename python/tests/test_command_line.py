"""python -m yurn: compress, decompress, test and list, their outputs and exit statuses."""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import yurn

from support import text_sample

DATA = text_sample(50000)


def run(*arguments: str, cwd: pathlib.Path, stdin: bytes = b"") -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "yurn", *arguments], cwd=cwd, input=stdin,
                          capture_output=True, env=os.environ.copy())


class CommandLine(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)
        (self.dir / "notes.txt").write_bytes(DATA)

    def tearDown(self):
        self._dir.cleanup()

    def test_compress_then_decompress_test_and_list(self):
        done = run("compress", "-c", "4", "-B", "10000", "notes.txt", cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        packed = (self.dir / "notes.txt.yrn").read_bytes()
        self.assertEqual(packed, yurn.compress(DATA, coder=4, block_size=10000))
        (self.dir / "notes.txt").unlink()
        done = run("decompress", "notes.txt.yrn", cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((self.dir / "notes.txt").read_bytes(), DATA)
        done = run("test", "notes.txt.yrn", cwd=self.dir)
        self.assertEqual((done.returncode, done.stdout), (0, b"notes.txt.yrn: OK\n"))
        done = run("list", "notes.txt.yrn", cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"framed", done.stdout)
        self.assertIn(str(len(DATA)).encode(), done.stdout)

    def test_single_archives_with_precondition_through_pipes(self):
        (self.dir / "primer").write_bytes(b"a primer of words")
        done = run("compress", "-s", "-p", "primer", "-o", "-", "-", cwd=self.dir, stdin=DATA)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, yurn.compress(DATA, single=True,
                                                    precondition=b"a primer of words"))
        restored = run("decompress", "-p", "primer", "-o", "-", "-", cwd=self.dir,
                       stdin=done.stdout)
        self.assertEqual((restored.returncode, restored.stdout), (0, DATA))

    def test_failures_exit_with_one_and_leave_no_output(self):
        (self.dir / "bad.yrn").write_bytes(b"no archive inside")
        (self.dir / "cut.yrn").write_bytes(yurn.compress(DATA)[:-10])
        for command, name in (("decompress", "bad.yrn"), ("decompress", "cut.yrn"),
                              ("test", "cut.yrn"), ("list", "bad.yrn"),
                              ("decompress", "missing.yrn")):
            with self.subTest(command=command, file=name):
                done = run(command, name, cwd=self.dir)
                self.assertEqual(done.returncode, 1)
                self.assertIn(name.encode(), done.stderr)
                self.assertFalse((self.dir / name[:-4]).exists())

    def test_an_existing_output_is_kept_unless_forced(self):
        (self.dir / "notes.txt.yrn").write_bytes(b"keep me")
        done = run("compress", "notes.txt", cwd=self.dir)
        self.assertEqual(done.returncode, 1)
        self.assertEqual((self.dir / "notes.txt.yrn").read_bytes(), b"keep me")
        done = run("compress", "-f", "notes.txt", cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(yurn.decompress((self.dir / "notes.txt.yrn").read_bytes()), DATA)

    def test_bad_arguments_exit_with_two(self):
        for arguments in ([], ["compress"], ["unpack", "x"], ["compress", "-c", "x", "notes.txt"]):
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments, cwd=self.dir).returncode, 2)


if __name__ == "__main__":
    unittest.main()
