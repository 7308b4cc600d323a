# The active draw object while a window is open (renpy.display.window.Draw); cleanup quits it.
draw = None
