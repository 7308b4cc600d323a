calls = []
result = ("simple text", "full text", "traceback.txt")


def report_exception(*args, **kwargs):
    calls.append((args, kwargs))
    return result
