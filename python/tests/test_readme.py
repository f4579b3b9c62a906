"""The Python examples of the READMEs run as printed, each in a fresh interpreter."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import unittest

from support import PROJECT_DIR

READMES = [PROJECT_DIR / "README.md", PROJECT_DIR / "python" / "README.md"]
EXAMPLE = re.compile(r"^```python\n(.*?)^```", re.MULTILINE | re.DOTALL)


class ReadmeExamples(unittest.TestCase):
    def test_every_python_example_runs(self):
        examples = [(readme.name, code) for readme in READMES
                    for code in EXAMPLE.findall(readme.read_text(encoding="utf-8"))]
        self.assertTrue(examples, "no ```python example in the READMEs")
        for readme, code in examples:
            with self.subTest(readme=readme, example=code.splitlines()[0]):
                with tempfile.TemporaryDirectory() as scratch:
                    done = subprocess.run([sys.executable, "-c", code], cwd=scratch,
                                          capture_output=True, text=True, env=os.environ.copy())
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertNotIn("False", done.stdout)


if __name__ == "__main__":
    unittest.main()
