"""The display package: pure Python around the compiled renpy.display.render of the selected set."""
