from pygame_sdl2 import pygame_time

queue = []


def wait(milliseconds):
    if queue:
        return queue.pop(0)
    pygame_time.ticks += milliseconds
    return None


def poll():
    return queue.pop(0) if queue else None


def pump():
    pass
