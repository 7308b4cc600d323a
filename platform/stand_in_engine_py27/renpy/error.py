"""The engine's exception reporter: writes traceback.txt in the log directory and answers the
simple text, the full text and the file name, as the engine does."""

import io
import os
import sys
import traceback

import renpy.config
import renpy.log

HEADER = "I'm sorry, but an uncaught exception occurred."


def report_exception(e, editor=True):
    lines = traceback.format_exception(type(e), e, sys.exc_info()[2])
    simple = "%s\n\n%s: %s\n" % (HEADER, type(e).__name__, e)
    full = "%s\n\nFull traceback:\n%s" % (HEADER, "".join(lines))
    traceback_fn = os.path.join(renpy.config.logdir or os.getcwd(), "traceback.txt")
    with io.open(traceback_fn, "w", encoding="utf-8") as stream:
        stream.write((simple + "\n" + full).decode("utf-8", "replace"))
    renpy.log.write("reported exception: %s: %s" % (type(e).__name__, e))
    return simple, full, traceback_fn
