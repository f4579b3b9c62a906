"""The module installed as a user installs it, then used with no hint of where the library is:
`pip install` with the library placed beside the package, and `cmake --install` of the build,
whose module finds the library under the same prefix."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import PROJECT_DIR

EXAMPLE = """
import yurn
packed = yurn.compress(b"installed, installed, installed")
assert yurn.decompress(packed) == b"installed, installed, installed"
print(yurn.__file__, yurn.version_string())
"""


def _environment_without_hints(python_path: pathlib.Path) -> dict:
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("YURN_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    environment["PYTHONPATH"] = str(python_path)
    return environment


class Installing(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    def _run_example(self, python: str, site: pathlib.Path) -> str:
        done = subprocess.run([python, "-c", EXAMPLE], cwd=self.dir, capture_output=True,
                              text=True, env=_environment_without_hints(site))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith(str(site)), done.stdout)
        return done.stdout

    @unittest.skipUnless(os.environ.get("YURN_PIP_PYTHON"),
                         "no Python with pip, setuptools and wheel (YURN_PIP_PYTHON)")
    def test_pip_install_with_the_library_beside_the_package(self):
        # pip builds inside the folder it is given: a copy keeps the source tree clean.
        source = self.dir / "source"
        shutil.copytree(PROJECT_DIR / "python", source,
                        ignore=shutil.ignore_patterns("tests", "build", "*.egg-info",
                                                      "__pycache__"))
        library = pathlib.Path(os.environ["YURN_LIBRARY"]).resolve()
        shutil.copy(library, source / "yurn" / "libyurn.so.1")
        site = self.dir / "site"
        python = os.environ["YURN_PIP_PYTHON"]
        done = subprocess.run([python, "-m", "pip", "install", "--no-index",
                               "--no-build-isolation", "--disable-pip-version-check",
                               "--target", str(site), str(source)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue((site / "yurn" / "py.typed").exists())
        self._run_example(python, site)

    @unittest.skipUnless(os.environ.get("YURN_BUILD_DIR") and os.environ.get("CMAKE_COMMAND"),
                         "no build folder to install (YURN_BUILD_DIR, CMAKE_COMMAND)")
    def test_cmake_install_finds_the_library_under_its_prefix(self):
        prefix = self.dir / "prefix"
        done = subprocess.run([os.environ["CMAKE_COMMAND"], "--install",
                               os.environ["YURN_BUILD_DIR"], "--prefix", str(prefix)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # A static build installs no shared library: the build's own stands in for it.
        if not list(prefix.glob("lib/libyurn.so.*")):
            shutil.copy(pathlib.Path(os.environ["YURN_LIBRARY"]).resolve(),
                        prefix / "lib" / "libyurn.so.1")
        sites = list(prefix.glob("lib/python3.*/site-packages"))
        self.assertEqual(len(sites), 1, sorted(map(str, prefix.rglob("*"))))
        self.assertEqual(sites[0].name, "site-packages")
        self.assertIn(f"python{sys.version_info[0]}.{sys.version_info[1]}", str(sites[0]))
        self._run_example(sys.executable, sites[0])

    def test_a_library_not_found_is_an_import_error_that_says_where_it_looked(self):
        environment = _environment_without_hints(PROJECT_DIR / "python")
        for named in (str(self.dir / "missing.so"), str(pathlib.Path(__file__))):
            with self.subTest(named=named):
                environment["YURN_LIBRARY"] = named
                done = subprocess.run([sys.executable, "-c", "import yurn"], cwd=self.dir,
                                      capture_output=True, text=True, env=environment)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("ImportError: the yurn shared library was not found", done.stderr)
                self.assertIn(named, done.stderr)


if __name__ == "__main__":
    unittest.main()
