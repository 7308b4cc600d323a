"""The display package: pure Python around the compiled renpy.display.render of the selected set.
draw is the open window's draw object (renpy.display.window.Draw); the host's cleanup quits it."""

draw = None
