"""YurnFile and open(): names, paths and file objects, reads of every size, text modes,
appended streams, files cut short, and tarfile and shutil on top."""

from __future__ import annotations

import io
import os
import pathlib
import shutil
import tarfile
import tempfile
import unittest

import yurn

from support import random_sample, text_sample

DATA = text_sample(120000) + random_sample(5000) + text_sample(30000)


class Scratch(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()


class Reading(Scratch):
    def setUp(self):
        super().setUp()
        self.path = self.dir / "data.yrn"
        self.path.write_bytes(yurn.compress(DATA, block_size=20000))

    def test_pieces_of_any_size_read_the_data(self):
        for size in (1, 7, 100, 4093, 65536, 1 << 20):
            with self.subTest(size=size), yurn.open(self.path) as packed:
                pieces = iter(lambda: packed.read(size), b"")
                self.assertEqual(b"".join(pieces), DATA)

    def test_read1_readinto_peek_and_lines(self):
        with yurn.open(self.path) as packed:
            self.assertTrue(packed.peek(1))
            first = packed.read1(333)
            self.assertTrue(0 < len(first) <= 333)
            buffer = bytearray(1000)
            count = packed.readinto(buffer)
            line = packed.readline()
            rest = packed.read()
        self.assertEqual(first + bytes(buffer[:count]) + line + rest, DATA)
        self.assertTrue(line.endswith(b"\n"))
        with yurn.open(self.path) as packed:
            self.assertEqual(b"".join(packed.readlines()), DATA)

    def test_names_paths_and_file_objects(self):
        with open(self.path, "rb") as raw:
            sources = [str(self.path), os.fsencode(self.path), self.path, raw,
                       io.BytesIO(self.path.read_bytes())]
            for source in sources:
                with self.subTest(source=type(source).__name__):
                    with yurn.YurnFile(source) as packed:
                        self.assertEqual(packed.read(), DATA)
            self.assertFalse(raw.closed)  # a file object given stays open

    def test_seek_and_tell(self):
        with yurn.open(self.path) as packed:
            self.assertTrue(packed.seekable())
            self.assertEqual(packed.seek(50000), 50000)
            self.assertEqual(packed.read(10), DATA[50000:50010])
            self.assertEqual(packed.tell(), 50010)
            packed.seek(-10, io.SEEK_CUR)
            self.assertEqual(packed.read(10), DATA[50000:50010])
            packed.seek(100)
            self.assertEqual(packed.read(5), DATA[100:105])
            self.assertEqual(packed.seek(0, io.SEEK_END), len(DATA))
            self.assertEqual(packed.read(), b"")

    def test_a_file_cut_short_raises_eof_error(self):
        whole = self.path.read_bytes()
        for cut in (12, len(whole) // 2, len(whole) - 1):
            with self.subTest(cut=cut):
                with yurn.open(io.BytesIO(whole[:cut])) as packed:
                    with self.assertRaises(EOFError):
                        packed.read()

    def test_damage_raises_yurn_error(self):
        with yurn.open(io.BytesIO(b"not a yurn file, just words")) as packed:
            with self.assertRaises(yurn.YurnError):
                packed.read()

    def test_an_empty_file_reads_as_empty(self):
        with yurn.open(io.BytesIO(b"")) as packed:
            self.assertEqual(packed.read(), b"")

    def test_a_single_archive_reads_too(self):
        single = yurn.compress(DATA[:30000], single=True)
        with yurn.open(io.BytesIO(single)) as packed:
            self.assertEqual(b"".join(iter(lambda: packed.read(4093), b"")), DATA[:30000])

    def test_a_closed_or_wrong_way_file_refuses(self):
        packed = yurn.open(self.path)
        with self.assertRaises(io.UnsupportedOperation):
            packed.write(b"x")
        packed.close()
        self.assertTrue(packed.closed)
        with self.assertRaises(ValueError):
            packed.read()
        packed.close()  # twice is allowed


class Writing(Scratch):
    def test_written_in_pieces_reads_back_and_equals_compress(self):
        path = self.dir / "written.yrn"
        with yurn.open(path, "wb", block_size=30000) as packed:
            for offset in range(0, len(DATA), 4093):
                self.assertEqual(packed.write(DATA[offset:offset + 4093]),
                                 len(DATA[offset:offset + 4093]))
            self.assertEqual(packed.tell(), len(DATA))
        self.assertEqual(path.read_bytes(), yurn.compress(DATA, block_size=30000))

    def test_appending_adds_a_stream(self):
        path = self.dir / "appended.yrn"
        with yurn.open(path, "wb") as packed:
            packed.write(b"first part, ")
        with yurn.open(path, "ab", coder=3) as packed:
            packed.write(b"second part")
        self.assertEqual(yurn.archive_info(path.read_bytes()).stream_count, 2)
        with yurn.open(path) as packed:
            self.assertEqual(packed.read(), b"first part, second part")

    def test_exclusive_mode_refuses_an_existing_file(self):
        path = self.dir / "there.yrn"
        path.write_bytes(b"")
        with self.assertRaises(FileExistsError):
            yurn.open(path, "xb")

    def test_a_file_object_is_written_and_left_open(self):
        sink = io.BytesIO()
        with yurn.YurnFile(sink, "w", precondition=b"primer") as packed:
            packed.write(DATA[:10000])
        self.assertFalse(sink.closed)
        self.assertEqual(yurn.decompress(sink.getvalue(), precondition=b"primer"),
                         DATA[:10000])

    def test_bad_modes_and_arguments(self):
        for mode in ("", "rw", "rbb", "wx", "+", "r+"):
            with self.subTest(mode=mode):
                with self.assertRaises(ValueError):
                    yurn.open(self.dir / "any.yrn", mode)
        with self.assertRaises(ValueError):
            yurn.open(self.dir / "any.yrn", "wb", encoding="utf-8")
        with self.assertRaises(TypeError):
            yurn.YurnFile(42)


class TextModes(Scratch):
    def test_text_written_and_read_back(self):
        path = self.dir / "text.yrn"
        text = "Ünïcode lines\n" * 1000 + "a last one without an end"
        with yurn.open(path, "wt", encoding="utf-8") as packed:
            packed.write(text)
        with yurn.open(path, "rt", encoding="utf-8") as packed:
            lines = packed.readlines()
        self.assertEqual("".join(lines), text)
        self.assertEqual(len(lines), 1001)
        with yurn.open(path, "rt", encoding="utf-8", newline="") as packed:
            self.assertEqual(packed.read(7), "Ünïcode")


class OnTop(Scratch):
    def _tree(self) -> pathlib.Path:
        tree = self.dir / "tree"
        (tree / "inner").mkdir(parents=True)
        (tree / "prose.txt").write_bytes(DATA[:50000])
        (tree / "inner" / "noise.bin").write_bytes(random_sample(3000))
        (tree / "inner" / "empty").write_bytes(b"")
        return tree

    def _assert_same_tree(self, left: pathlib.Path, right: pathlib.Path):
        names = sorted(p.relative_to(left) for p in left.rglob("*"))
        self.assertEqual(names, sorted(p.relative_to(right) for p in right.rglob("*")))
        for name in names:
            if (left / name).is_file():
                self.assertEqual((left / name).read_bytes(), (right / name).read_bytes())

    def test_tarfile_through_open(self):
        tree = self._tree()
        archive = self.dir / "tree.tar.yrn"
        with yurn.open(archive, "wb") as packed, tarfile.open(fileobj=packed, mode="w") as tar:
            tar.add(tree, arcname="tree")
        with yurn.open(archive) as packed, tarfile.open(fileobj=packed, mode="r") as tar:
            self.assertIn("tree/inner/noise.bin", tar.getnames())
            self.assertEqual(tar.extractfile("tree/prose.txt").read(), DATA[:50000])
            tar.extractall(self.dir / "out", filter="data")
        self._assert_same_tree(tree, self.dir / "out" / "tree")

    def test_shutil_makes_and_unpacks_tar_yrn(self):
        tree = self._tree()
        yurn.register_shutil_formats()
        self.addCleanup(yurn.unregister_shutil_formats)
        yurn.register_shutil_formats()  # twice is allowed
        made = shutil.make_archive(str(self.dir / "made"), "yurntar", root_dir=tree)
        self.assertTrue(made.endswith("made.tar.yrn"))
        shutil.unpack_archive(made, self.dir / "unpacked")
        self._assert_same_tree(tree, self.dir / "unpacked")


if __name__ == "__main__":
    unittest.main()
