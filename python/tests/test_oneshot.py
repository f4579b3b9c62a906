"""compress(), decompress() and archive_info() on whole buffers, of both kinds."""

from __future__ import annotations

import array
import unittest

import yurn

from support import random_sample, text_sample

SAMPLES = {
    "empty": b"",
    "one byte": b"x",
    "seven bytes": b"abcdefg",
    "sixteen bytes": b"0123456789abcdef",
    "a run": b"\0" * 100000,
    "prose": text_sample(200000),
    "random": random_sample(50000),
}


class RoundTrips(unittest.TestCase):
    def test_both_kinds_restore_every_sample(self):
        for single in (False, True):
            for name, data in SAMPLES.items():
                with self.subTest(sample=name, single=single):
                    packed = yurn.compress(data, single=single)
                    self.assertEqual(yurn.decompress(packed), data)
                    self.assertEqual(yurn.archive_info(packed).kind,
                                     "single" if single else "framed")

    def test_options_reach_the_archive_and_restore(self):
        data = text_sample(30000)
        precondition = text_sample(5000)
        # (options, what archive_info then says)
        cases = [(dict(coder=0), dict(coder=0)), (dict(coder=19), dict(coder=19)),
                 (dict(lzp=True), dict(lzp=True)), (dict(run_transform=False),
                                                     dict(run_transform=False)),
                 (dict(best=True, threads=2), {}), (dict(lru=True), dict(lru=True)),
                 (dict(precondition=precondition), dict(precondition=True)),
                 (dict(precondition=b""), dict(precondition=True)),
                 (dict(memory_budget=1 << 40), dict(coder=9))]
        for options, expected in cases:
            with self.subTest(options=sorted(options)):
                for single in (True, False):
                    packed = yurn.compress(data, single=single, **options)
                    info = yurn.archive_info(packed)
                    for name, value in expected.items():
                        self.assertEqual(getattr(info, name), value, name)
                    given = options.get("precondition")
                    self.assertEqual(yurn.decompress(packed, precondition=given), data)

    def test_blocks_become_frames_and_threads_change_no_byte(self):
        data = text_sample(100000)
        one = yurn.compress(data, block_size=7000, threads=1)
        many = yurn.compress(data, block_size=7000, threads=4)
        self.assertEqual(one, many)
        info = yurn.archive_info(one)
        self.assertEqual((info.frame_count, info.block_size, info.original_size),
                         (15, 7000, len(data)))
        self.assertEqual(yurn.decompress(one), data)

    def test_concatenated_streams_restore_to_their_data_joined(self):
        parts = [text_sample(5000), b"", random_sample(3000), b"tail"]
        joined = b"".join(yurn.compress(part, block_size=2048) for part in parts)
        info = yurn.archive_info(joined)
        self.assertEqual((info.stream_count, info.original_size), (4, sum(map(len, parts))))
        self.assertEqual(yurn.decompress(joined), b"".join(parts))

    def test_any_bytes_like_object_is_input(self):
        data = text_sample(10000)
        packed = yurn.compress(data)
        inputs = {"bytearray": bytearray(data), "memoryview": memoryview(data),
                  "slice of a view": memoryview(b"??" + data + b"??")[2:-2],
                  "array of ints": array.array("I", data[:10000 - 10000 % 4])}
        for name, given in inputs.items():
            with self.subTest(input=name):
                expected = bytes(memoryview(given).cast("B"))
                self.assertEqual(yurn.decompress(yurn.compress(given)), expected)
        self.assertEqual(yurn.decompress(bytearray(packed)), data)

    def test_a_bytearray_given_can_be_resized_after_the_call(self):
        data = bytearray(text_sample(1000))
        yurn.compress(data)
        data.extend(b"more")  # raises BufferError while an export is still held


class ArchiveInformation(unittest.TestCase):
    def test_a_single_archive_tells_its_header(self):
        data = text_sample(1000) + b"\0" * 300
        info = yurn.archive_info(yurn.compress(data, single=True, coder=4, lzp=True))
        self.assertEqual((info.kind, info.original_size, info.coder, info.lzp, info.run_transform),
                         ("single", len(data), 4, True, True))
        self.assertEqual((info.frame_count, info.stream_count, info.version), (1, 1, 9))
        self.assertEqual(info.unchecked_bytes, len(data) % 16)
        self.assertIn(info.header_size, (16, 20, 28, 32))
        self.assertFalse(info.precondition)
        self.assertTrue(yurn.archive_info(yurn.compress(data, single=True,
                                                        precondition=b"p")).precondition)

    def test_random_data_is_stored(self):
        info = yurn.archive_info(yurn.compress(random_sample(5000), single=True))
        self.assertTrue(info.stored)
        self.assertEqual(info.coder, yurn.CODER_STORED)

    def test_the_library_has_a_version(self):
        self.assertEqual(yurn.version_string().count("."), 2)
        major = int(yurn.version_string().split(".")[0])
        self.assertEqual(yurn.version_number() // 10000, major)


if __name__ == "__main__":
    unittest.main()


class MemoryBudget(unittest.TestCase):
    def test_by_default_both_budgets_follow_the_memory_the_process_may_have(self):
        from yurn._options import CallOptions, default_memory_budget
        import os
        physical = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
        budget = default_memory_budget()
        self.assertTrue(0 < budget <= physical)
        options = CallOptions()
        self.assertEqual((options.struct.memory_budget, options.struct.model_memory_budget),
                         (budget, budget))
        given = CallOptions(memory_budget=1 << 20)
        self.assertEqual((given.struct.memory_budget, given.struct.model_memory_budget),
                         (1 << 20, 1 << 20))

    def test_a_block_over_the_budget_is_stored_and_its_restore_refused(self):
        data = text_sample(200_000)
        packed = yurn.compress(data, memory_budget=1 << 16)
        self.assertEqual(yurn.archive_info(packed).coder, 255)
        self.assertEqual(yurn.decompress(packed), data)
        with self.assertRaises(yurn.YurnMemoryError):
            yurn.decompress(yurn.compress(data), memory_budget=1 << 16)
