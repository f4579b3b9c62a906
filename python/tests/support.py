"""What the tests share: the shared data's place, the vectors' manifest, sample inputs."""

from __future__ import annotations

import os
import random
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Optional

PROJECT_DIR = Path(__file__).resolve().parents[2]
SHARED_DIR = Path(os.environ.get("YURN_SHARED_DIR", PROJECT_DIR.parent / "shared"))


@dataclass(frozen=True)
class Vector:
    """One line of vectors/MANIFEST.tsv: the program's archive of input with flags."""

    input: Path
    flags: str
    precondition: Optional[Path]
    archive: Path

    def compress_options(self) -> Dict[str, object]:
        """compress()'s keywords for the program's flags."""
        options: Dict[str, object] = {"single": True}
        for flag in self.flags.split():
            if flag.upper() == "-CZ":
                options["lzp"] = True
            elif flag.startswith("-c"):
                options["coder"] = int(flag[2:])
            elif flag == "-r":
                options["run_transform"] = False
            elif flag == "-l":
                options["lru"] = True
            elif flag == "-b":
                options["best"] = True
            else:
                raise ValueError(f"a flag the tests do not know: {flag}")
        if self.precondition is not None:
            options["precondition"] = self.precondition.read_bytes()
        return options


def vectors() -> List[Vector]:
    found = []
    with open(SHARED_DIR / "vectors" / "MANIFEST.tsv", encoding="utf-8") as manifest:
        for line in manifest:
            if line.startswith("#") or not line.strip():
                continue
            source, flags, precondition, archive, _ = line.rstrip("\n").split("\t")
            found.append(Vector(SHARED_DIR / source, flags,
                                SHARED_DIR / precondition if precondition else None,
                                SHARED_DIR / archive))
    return found


def corpus_file(name: str) -> bytes:
    return (SHARED_DIR / "corpus" / name).read_bytes()


def text_sample(size: int) -> bytes:
    """size bytes of English prose from the corpus, repeated as needed."""
    prose = corpus_file("canterbury/alice29.txt")
    return (prose * (size // len(prose) + 1))[:size]


def random_sample(size: int, seed: int = 7) -> bytes:
    return random.Random(seed).randbytes(size)
