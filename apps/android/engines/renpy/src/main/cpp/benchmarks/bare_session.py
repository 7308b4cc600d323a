"""The floor of the session benchmark: the same stand-in engine and game on a bare interpreter,
with the recording control module in place of the host's. The engine's compiled modules are
native code with the media libraries they link, which an engine on a bare interpreter loads as it
imports them: the script loads the same library the host binds them from (their Python faces stay
the engine tests' stand-ins). Plays the game as many times as asked in this one process and
prints, one a line, the CLOCK_MONOTONIC nanoseconds at which each play began and at which it
published its first frame; before them, one line with the nanoseconds loading the library took.

Arguments: engine root, the engine tests' directory (its fixture, fakes and compiled stand-ins),
the compiled modules' library, plays, game steps (JSON list).
"""

import ctypes
import json
import os
import sys
import time

engine_root, cases, library = sys.argv[1], sys.argv[2], sys.argv[3]
plays, steps = int(sys.argv[4]), json.loads(sys.argv[5])
# As the engine's own tests have it (stand_in_engine_test.cc).
sys.path[:0] = [os.path.join(cases, "fakes"), engine_root, cases, os.path.join(cases, "compiled")]

import _ov_renpy_native_control as control  # noqa: E402
import engine_fixture  # noqa: E402

# As the interpreter opens an extension module: RTLD_NOW, local to the module.
loading = time.monotonic_ns()
compiled_modules = ctypes.PyDLL(library, mode=os.RTLD_NOW | os.RTLD_LOCAL)
print("%d" % (time.monotonic_ns() - loading))

FIRST_FRAME = 16
first_frames = []
publish = control._publish_startup_progress


def recording_publish(stage, done, total, flags):
    publish(stage, done, total, flags)
    if flags & FIRST_FRAME:
        first_frames.append(time.monotonic_ns())


control._publish_startup_progress = recording_publish
for _ in range(plays):
    began = time.monotonic_ns()
    del first_frames[:]
    run = engine_fixture.play(steps)
    if run.outcome != "exit" or not first_frames:
        sys.exit("the bare play did not reach its first frame: %s %s" % (run.outcome, run.error))
    print("%d %d" % (began, first_frames[0]))
    sys.stdout.flush()
