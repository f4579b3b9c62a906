"""The GIL is let go while the library codes: other threads run meanwhile, and a thread pool
compresses many buffers at once with the bytes each would get alone."""

from __future__ import annotations

import ctypes
import sys
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

import yurn
from yurn import _native

from support import random_sample, text_sample


class ReleasingTheGil(unittest.TestCase):
    def test_the_library_is_called_without_the_gil(self):
        # ctypes.PyDLL would keep the GIL through every call; CDLL lets it go.
        self.assertIs(type(_native.lib), ctypes.CDLL)

    def test_another_thread_runs_while_a_call_codes(self):
        # With a long switch interval, the coding thread keeps the GIL until something lets it
        # go: only the library's call can, so this thread sees the call still under way.
        data = text_sample(3 << 20)
        started, finished = threading.Event(), threading.Event()

        def code():
            started.set()
            yurn.compress(data, single=True, threads=1)
            finished.set()

        interval = sys.getswitchinterval()
        sys.setswitchinterval(30)
        try:
            worker = threading.Thread(target=code)
            worker.start()
            started.wait()
            seen_under_way = not finished.is_set()
        finally:
            sys.setswitchinterval(interval)
        worker.join()
        self.assertTrue(seen_under_way)

    def test_a_pool_compresses_in_parallel_with_the_bytes_of_one_thread(self):
        inputs = [text_sample(40000 + 1000 * i) + random_sample(500, seed=i) for i in range(12)]
        alone = [yurn.compress(data, threads=1, block_size=16384) for data in inputs]
        with ThreadPoolExecutor(4) as pool:
            packed = list(pool.map(lambda data: yurn.compress(data, threads=1, block_size=16384),
                                   inputs))
            restored = list(pool.map(yurn.decompress, packed))
        self.assertEqual(packed, alone)
        self.assertEqual(restored, inputs)

    def test_streams_on_several_threads(self):
        def round_trip(seed: int) -> bool:
            data = text_sample(30000 + seed) + random_sample(100, seed)
            compressor = yurn.YurnCompressor(block_size=8192, threads=2)
            packed = b"".join(compressor.compress(data[i:i + 5000])
                              for i in range(0, len(data), 5000)) + compressor.flush()
            decompressor = yurn.YurnDecompressor()
            return decompressor.decompress(packed) == data and decompressor.eof

        with ThreadPoolExecutor(4) as pool:
            self.assertTrue(all(pool.map(round_trip, range(8))))


if __name__ == "__main__":
    unittest.main()
