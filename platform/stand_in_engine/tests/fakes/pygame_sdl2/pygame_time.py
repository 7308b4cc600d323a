ticks = 0


def get_ticks():
    return ticks
