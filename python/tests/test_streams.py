"""YurnCompressor and YurnDecompressor: pieces in, pieces out, with lzma's attributes."""

from __future__ import annotations

import unittest

import yurn

from support import random_sample, text_sample

DATA = text_sample(150000) + random_sample(20000)
BLOCK = 40000


def _pieces(data: bytes, sizes):
    """data cut into pieces of the given sizes in turn."""
    offset, turn = 0, 0
    while offset < len(data):
        size = sizes[turn % len(sizes)]
        yield data[offset:offset + size]
        offset += size
        turn += 1


class Compressing(unittest.TestCase):
    def test_pieces_write_the_bytes_of_one_call(self):
        expected = yurn.compress(DATA, block_size=BLOCK)
        for sizes in ([len(DATA)], [1, 7, 4093], [BLOCK], [65536]):
            with self.subTest(sizes=sizes):
                compressor = yurn.YurnCompressor(block_size=BLOCK)
                packed = b"".join(compressor.compress(piece) for piece in _pieces(DATA, sizes))
                self.assertEqual(packed + compressor.flush(), expected)

    def test_a_flushed_block_is_a_frame_and_the_stream_goes_on(self):
        compressor = yurn.YurnCompressor()
        packed = compressor.compress(DATA[:1000]) + compressor.flush(yurn.YurnCompressor.FLUSH_BLOCK)
        self.assertTrue(packed)
        packed += compressor.compress(DATA[1000:2000], yurn.YurnCompressor.FLUSH_BLOCK)
        packed += compressor.flush()
        info = yurn.archive_info(packed)
        self.assertEqual((info.frame_count, info.stream_count), (2, 1))
        self.assertEqual(yurn.decompress(packed), DATA[:2000])

    def test_after_finishing_a_new_stream_starts(self):
        compressor = yurn.YurnCompressor()
        first = compressor.compress(b"first") + compressor.flush()
        second = compressor.compress(b"second") + compressor.flush()
        self.assertEqual(yurn.archive_info(first + second).stream_count, 2)
        self.assertEqual(yurn.decompress(first + second), b"firstsecond")

    def test_an_empty_stream(self):
        packed = yurn.YurnCompressor().flush()
        self.assertEqual(packed, yurn.compress(b""))
        self.assertEqual(yurn.decompress(packed), b"")

    def test_a_bad_mode_is_refused(self):
        with self.assertRaises(ValueError):
            yurn.YurnCompressor().compress(b"x", 7)
        with self.assertRaises(ValueError):
            yurn.YurnCompressor().flush(yurn.YurnCompressor.CONTINUE)


class Restoring(unittest.TestCase):
    PACKED = yurn.compress(DATA, block_size=BLOCK)

    def test_pieces_restore_the_stream_and_the_rest_is_unused(self):
        trailer = b"what follows the stream"
        for sizes in ([len(self.PACKED) + len(trailer)], [1, 7, 4093], [100000]):
            with self.subTest(sizes=sizes):
                decompressor = yurn.YurnDecompressor()
                restored = []
                for piece in _pieces(self.PACKED + trailer, sizes):
                    if decompressor.eof:
                        break
                    restored.append(decompressor.decompress(piece))
                self.assertTrue(decompressor.eof)
                self.assertFalse(decompressor.needs_input)
                self.assertEqual(b"".join(restored), DATA)
                self.assertTrue(trailer.startswith(decompressor.unused_data))
                with self.assertRaises(EOFError):
                    decompressor.decompress(b"more")

    def test_max_length_bounds_each_call(self):
        decompressor = yurn.YurnDecompressor()
        restored = [decompressor.decompress(self.PACKED, 0)]
        self.assertFalse(decompressor.needs_input)
        while not decompressor.eof:
            piece = decompressor.decompress(b"", 9999)
            self.assertLessEqual(len(piece), 9999)
            restored.append(piece)
        self.assertEqual(b"".join(restored), DATA)
        self.assertEqual(decompressor.unused_data, b"")

    def test_needs_input_until_the_stream_is_whole(self):
        decompressor = yurn.YurnDecompressor()
        decompressor.decompress(self.PACKED[:len(self.PACKED) // 2])
        self.assertTrue(decompressor.needs_input)
        self.assertFalse(decompressor.eof)
        decompressor.decompress(self.PACKED[len(self.PACKED) // 2:])
        self.assertTrue(decompressor.eof)

    def test_a_single_archive_restores_once_the_input_is_final(self):
        single = yurn.compress(DATA[:5000], single=True)
        decompressor = yurn.YurnDecompressor()
        restored = decompressor.decompress(single[:100])
        restored += decompressor.decompress(single[100:], final=True)
        self.assertEqual(restored, DATA[:5000])
        self.assertTrue(decompressor.eof)

    def test_input_that_ends_inside_a_stream_is_truncated(self):
        decompressor = yurn.YurnDecompressor()
        with self.assertRaises(yurn.YurnTruncatedError) as raised:
            decompressor.decompress(self.PACKED[:-5], final=True)
        self.assertIsInstance(raised.exception, EOFError)

    def test_failures_raise_as_decompress_does(self):
        primed = yurn.compress(b"primed data " * 100, precondition=b"primer")
        with self.assertRaises(yurn.YurnPreconditionError):
            yurn.YurnDecompressor().decompress(primed, final=True)
        self.assertEqual(yurn.YurnDecompressor(precondition=b"primer").decompress(primed),
                         b"primed data " * 100)
        with self.assertRaises(yurn.YurnFormatError):
            yurn.YurnDecompressor().decompress(b"no stream here at all", final=True)


if __name__ == "__main__":
    unittest.main()
