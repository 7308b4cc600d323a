# Stand-in for the application's translated-text rendering (RenPyAdapters/
# OVRenPyTranslationRendering.py), part of the optional source: text is shown as the engine has it.
def _ovt_render_text(text):
    return text
