"""The floor of the session benchmark: the same stand-in engine and game on a bare interpreter,
with the recording control module in place of the host's. Plays the game as many times as asked
in this one process and prints, one a line, the CLOCK_MONOTONIC nanoseconds at which each play
began and at which it published its first frame.

Arguments: engine root, the engine tests' directory (its fixture, fakes and compiled stand-ins),
plays, game steps (JSON list).
"""

import json
import os
import sys
import time

engine_root, cases, plays, steps = sys.argv[1], sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4])
# As the engine's own tests have it (stand_in_engine_test.cc).
sys.path[:0] = [os.path.join(cases, "fakes"), engine_root, cases, os.path.join(cases, "compiled")]

import _ov_renpy_native_control as control  # noqa: E402
import engine_fixture  # noqa: E402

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
