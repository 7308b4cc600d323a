"""The checks every Python-written case uses: a failed one raises with what differed."""


def check(condition, message=""):
    if not condition:
        raise AssertionError(message)


def check_equal(actual, expected, label=""):
    if actual != expected:
        raise AssertionError("%s: %r != %r" % (label, actual, expected))
