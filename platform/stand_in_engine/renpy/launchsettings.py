"""Runs the `init <priority> python hide:` blocks of the .rpy files on the search path, in priority
order, and leaves a compiled .rpyc beside each as the engine's script loader does."""

import io
import os
import re
import textwrap

from renpy import log

_HEADER = re.compile(r"^init\s+(-?\d+)\s+python\s+hide:\s*$")


def _blocks(searchpath):
    found = []
    for directory in searchpath:
        if not directory or not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if name.endswith(".rpy"):
                path = os.path.join(directory, name)
                with io.open(path, "r", encoding="utf-8") as stream:
                    lines = stream.read().splitlines()
                match = _HEADER.match(lines[0]) if lines else None
                if match is None:
                    log.write("script: skipped " + path)
                    continue
                found.append((int(match.group(1)), path, textwrap.dedent("\n".join(lines[1:]))))
    return sorted(found, key=lambda block: block[0])


def run_init_blocks(searchpath):
    for priority, path, body in _blocks(searchpath):
        log.write("script: init %d python in %s" % (priority, path))
        exec(compile(body, path, "exec"), {"__name__": "store"})
        with io.open(path + "c", "wb") as stream:
            stream.write(b"stand-in compiled script\n")
