"""python -m yurn: compress, decompress, test and list files of yurn streams.

    python -m yurn compress [options] FILE...     writes FILE.yrn beside each FILE
    python -m yurn decompress FILE.yrn...         writes FILE beside each FILE.yrn
    python -m yurn test FILE.yrn...               restores each, writing nothing
    python -m yurn list FILE.yrn...               what each holds, without decoding

'-' stands for standard input (output to standard output). Exit status 0 when all went well,
1 when a file failed, 2 for bad arguments.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import sys
from typing import Callable, ContextManager, Optional, Sequence

from ._errors import YurnError
from ._file import YurnFile
from ._oneshot import archive_info, compress

SUFFIX = ".yrn"
_COPY_SIZE = 1 << 20


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python -m yurn",
                                     description="PPM compression of files into yurn streams.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    packing = commands.add_parser("compress", help="compress files into FILE.yrn")
    packing.add_argument("-c", "--coder", type=int, default=9,
                         help="coder 0..19 (0..8 fixed orders 8..0; default 9)")
    packing.add_argument("-b", "--best", action="store_true",
                         help="try all twenty coders, keep the smallest")
    packing.add_argument("-z", "--lzp", action="store_true", help="the LZP front end")
    packing.add_argument("-r", "--no-run-transform", action="store_true",
                         help="leave out the run transform")
    packing.add_argument("-T", "--threads", type=int, default=0,
                         help="worker threads (default 0: one per core)")
    packing.add_argument("-B", "--block-size", type=int, default=None,
                         help="bytes a block (default 16 MiB)")
    packing.add_argument("-s", "--single", action="store_true",
                         help="write a single archive instead of a framed stream")

    restoring = commands.add_parser("decompress", help="restore FILE.yrn into FILE")
    testing = commands.add_parser("test", help="restore files, writing nothing")
    listing = commands.add_parser("list", help="say what files hold")

    for command in (packing, restoring, testing):
        command.add_argument("-p", "--precondition", metavar="FILE",
                             help="data that primes the model (the same to restore)")
        command.add_argument("-m", "--memory-budget", type=int, default=None, metavar="BYTES",
                             help="bytes one model may reserve")
    for command in (packing, restoring):
        command.add_argument("-o", "--output", metavar="FILE",
                             help="the output's name (one input only; '-' for stdout)")
        command.add_argument("-f", "--force", action="store_true",
                             help="replace an existing output")
    for command in (packing, restoring, testing, listing):
        command.add_argument("files", nargs="+", metavar="FILE")
    return parser


def _read_all(name: str) -> bytes:
    if name == "-":
        return sys.stdin.buffer.read()
    with open(name, "rb") as source:
        return source.read()


def _open_output(name: str, force: bool) -> ContextManager:
    if name == "-":
        return contextlib.nullcontext(sys.stdout.buffer)
    return open(name, "wb" if force else "xb")


def _open_input(name: str) -> ContextManager:
    if name == "-":
        return contextlib.nullcontext(sys.stdin.buffer)
    return open(name, "rb")


def _output_name(command: str, name: str, given: Optional[str]) -> str:
    if given is not None:
        return given
    if name == "-":
        return "-"
    if command == "compress":
        return name + SUFFIX
    if name.endswith(SUFFIX) and len(name) > len(SUFFIX):
        return name[:-len(SUFFIX)]
    raise ValueError(f"{name}: no {SUFFIX} suffix; name the output with -o")


def _compress_file(arguments: argparse.Namespace, name: str, output: str,
                   precondition: Optional[bytes]) -> None:
    settings = dict(coder=arguments.coder, best=arguments.best, lzp=arguments.lzp,
                    run_transform=not arguments.no_run_transform, threads=arguments.threads,
                    block_size=arguments.block_size, memory_budget=arguments.memory_budget,
                    precondition=precondition)
    if arguments.single:
        packed = compress(_read_all(name), single=True, **settings)
        with _open_output(output, arguments.force) as sink:
            sink.write(packed)
        return
    with _open_input(name) as source, _open_output(output, arguments.force) as sink, \
            YurnFile(sink, "w", **settings) as packing:
        _copy(source.read, packing.write)


def _restore_file(name: str, sink_write: Callable[[bytes], object],
                  precondition: Optional[bytes], memory_budget: Optional[int]) -> None:
    with _open_input(name) as source, YurnFile(source, "r", precondition=precondition,
                          memory_budget=memory_budget) as restoring:
        _copy(restoring.read, sink_write)


def _copy(read: Callable[[int], bytes], write: Callable[[bytes], object]) -> None:
    while True:
        data = read(_COPY_SIZE)
        if not data:
            return
        write(data)


def _list_file(name: str) -> None:
    info = archive_info(_read_all(name))
    coder = "stored" if info.stored else str(info.coder)
    options = ",".join(flag for flag, on in (("precondition", info.precondition), ("lzp", info.lzp),
                                             ("run-transform", info.run_transform),
                                             ("lru", info.lru)) if on) or "-"
    print(f"{info.kind:6} {info.original_size:>12} {info.archive_size:>12} "
          f"{info.frame_count:>6} {coder:>6}  {options:28} {name}")


def _run_one(arguments: argparse.Namespace, name: str, precondition: Optional[bytes]) -> None:
    command = arguments.command
    if command == "list":
        _list_file(name)
        return
    if command == "test":
        _restore_file(name, lambda data: None, precondition, arguments.memory_budget)
        print(f"{name}: OK")
        return
    output = _output_name(command, name, arguments.output)
    if output != "-" and os.path.exists(output) and not arguments.force:
        raise FileExistsError(f"{output} exists; -f replaces it")
    try:
        if command == "compress":
            _compress_file(arguments, name, output, precondition)
        else:
            with _open_output(output, arguments.force) as sink:
                _restore_file(name, sink.write, precondition, arguments.memory_budget)
    except BaseException:
        if output != "-" and os.path.exists(output):
            os.remove(output)  # never leave half a file behind
        raise


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line on argv (sys.argv[1:] when None); returns the exit status."""
    parser = _parser()
    arguments = parser.parse_args(argv)
    if getattr(arguments, "output", None) is not None and len(arguments.files) > 1:
        parser.error("-o names one output: give one input")
    precondition = None
    if getattr(arguments, "precondition", None) is not None:
        with open(arguments.precondition, "rb") as source:
            precondition = source.read()
    failed = False
    for name in arguments.files:
        try:
            _run_one(arguments, name, precondition)
        except (YurnError, EOFError, OSError, ValueError) as error:
            print(f"python -m yurn: {name}: {error}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
