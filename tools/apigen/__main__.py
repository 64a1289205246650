"""Generates a C++ client from a folder of OpenAPI documents."""

import argparse
import sys
from pathlib import Path

from . import emit_client, emit_operations, emit_probe, emit_types
from .cpp import Speller
from .loader import load_api
from .node import DescriptionError


def parse_arguments():
    parser = argparse.ArgumentParser(prog="apigen", description=__doc__)
    parser.add_argument("description", type=Path, help="the folder of documents")
    parser.add_argument("output", type=Path, help="the include root to write below")
    parser.add_argument("--library", required=True, help="the first word of every include")
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--hooked", action="store_true", help="run the pre-request hook")
    return parser.parse_args()


def generate(arguments):
    speller = Speller(load_api(arguments.description), arguments.library, arguments.namespace)
    yield from emit_client.files(speller, arguments.hooked)
    for family in speller.api.families:
        for emitter in (emit_types, emit_operations, emit_probe):
            yield from emitter.files(family, speller)


def write_if_changed(path, text):
    """An untouched file keeps its time, so that the build recompiles only what has changed."""
    if not path.exists() or path.read_text("utf-8") != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, "utf-8")


def main():
    arguments = parse_arguments()
    try:
        files = dict(generate(arguments))
    except DescriptionError as error:
        sys.exit(f"apigen: {error}")

    for name, text in files.items():
        write_if_changed(arguments.output / name, text)


main()
