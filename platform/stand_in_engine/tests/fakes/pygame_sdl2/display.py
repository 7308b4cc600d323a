calls = []


def init():
    calls.append("init")


def quit():
    calls.append("quit")


def set_mode(size, title=None):
    calls.append(("set_mode", tuple(size)))
    return tuple(size)


def get_driver():
    return "scripted"
