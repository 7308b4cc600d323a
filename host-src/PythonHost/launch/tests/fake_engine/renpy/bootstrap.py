calls = []
# Called with the engine root while bootstrap "runs the game".
probe = None


def bootstrap(renpy_base):
    calls.append(renpy_base)
    if probe is not None:
        probe(renpy_base)
