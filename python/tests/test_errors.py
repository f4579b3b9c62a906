"""Every failure raises its own class of YurnError, with the library's status on it."""

from __future__ import annotations

import unittest

import yurn
from yurn import Status

from support import text_sample

DATA = text_sample(20000)
SINGLE = yurn.compress(DATA, single=True)
FRAMED = yurn.compress(DATA, block_size=4096)
PRIMER = text_sample(3000)
PRIMED = yurn.compress(DATA, precondition=PRIMER)


def _damaged(archive: bytes) -> bytes:
    """archive with a few bytes of its coded data changed, well behind its headers."""
    damaged = bytearray(archive)
    for offset in range(len(archive) // 2, len(archive) // 2 + 8):
        damaged[offset] ^= 0x5A
    return bytes(damaged)


class RestoreFailures(unittest.TestCase):
    # (case, call, the class raised, its statuses)
    CASES = [
        ("no archive", lambda: yurn.decompress(b"plain words, no archive"),
         yurn.YurnFormatError, {Status.NOT_AN_ARCHIVE}),
        ("empty input", lambda: yurn.decompress(b""),
         yurn.YurnError, None),
        ("damaged single", lambda: yurn.decompress(_damaged(SINGLE)),
         yurn.YurnDamagedError, {Status.DAMAGED_ARCHIVE, Status.CRC_MISMATCH}),
        ("damaged framed", lambda: yurn.decompress(_damaged(FRAMED)),
         yurn.YurnDamagedError, {Status.DAMAGED_ARCHIVE, Status.CRC_MISMATCH}),
        ("single cut short", lambda: yurn.decompress(SINGLE[:len(SINGLE) // 2]),
         yurn.YurnDamagedError, {Status.DAMAGED_ARCHIVE, Status.CRC_MISMATCH}),
        ("framed cut short", lambda: yurn.decompress(FRAMED[:len(FRAMED) // 2]),
         yurn.YurnTruncatedError, {Status.TRUNCATED}),
        ("framed cut to a byte", lambda: yurn.decompress(FRAMED[:1]),
         yurn.YurnError, None),
        ("precondition missing", lambda: yurn.decompress(PRIMED),
         yurn.YurnPreconditionError, {Status.PRECONDITION_NEEDED}),
        ("precondition unexpected", lambda: yurn.decompress(FRAMED, precondition=b"x"),
         yurn.YurnPreconditionError, {Status.PRECONDITION_UNEXPECTED}),
        ("memory budget", lambda: yurn.decompress(SINGLE, memory_budget=1),
         yurn.YurnMemoryError, {Status.MEMORY_BUDGET}),
        ("memory budget, framed", lambda: yurn.decompress(FRAMED, memory_budget=1),
         yurn.YurnMemoryError, {Status.MEMORY_BUDGET}),
        ("inspecting damage", lambda: yurn.archive_info(b"plain words, no archive"),
         yurn.YurnFormatError, {Status.NOT_AN_ARCHIVE}),
    ]

    def test_each_failure_raises_its_class(self):
        for name, call, error_class, statuses in self.CASES:
            with self.subTest(case=name):
                with self.assertRaises(error_class) as raised:
                    call()
                error = raised.exception
                self.assertIsInstance(error, yurn.YurnError)
                if statuses is not None:
                    self.assertIn(error.status, statuses)
                self.assertNotEqual(error.status, Status.OK)
                self.assertTrue(str(error))

    def test_a_truncated_stream_is_an_eof_error_too(self):
        with self.assertRaises(EOFError):
            yurn.decompress(FRAMED[:-3])

    def test_a_wrong_precondition_fails_its_check(self):
        with self.assertRaises(yurn.YurnDamagedError):
            yurn.decompress(PRIMED, precondition=PRIMER[::-1])


class OptionFailures(unittest.TestCase):
    def test_invalid_options_are_value_errors(self):
        cases = [dict(coder=20), dict(coder=-1), dict(threads=-1), dict(block_size=0),
                 dict(block_size=1 << 32), dict(memory_budget=0)]
        for options in cases:
            with self.subTest(options=options):
                with self.assertRaises(yurn.YurnOptionsError) as raised:
                    yurn.compress(b"data", **options)
                self.assertIsInstance(raised.exception, ValueError)
                self.assertEqual(raised.exception.status, Status.BAD_OPTIONS)

    def test_wrong_types_are_type_errors(self):
        for call in (lambda: yurn.compress("text"), lambda: yurn.compress(b"x", coder="9"),
                     lambda: yurn.decompress(SINGLE, precondition="text"),
                     lambda: yurn.compress(b"x", threads=1.5)):
            with self.subTest(call=call):
                with self.assertRaises(TypeError):
                    call()

    def test_a_small_memory_budget_stores_the_data(self):
        packed = yurn.compress(DATA, single=True, memory_budget=1)
        self.assertTrue(yurn.archive_info(packed).stored)
        self.assertEqual(yurn.decompress(packed), DATA)


if __name__ == "__main__":
    unittest.main()
