# Lets the adapters load and unload the progress and translation integrations in this namespace;
# the publisher and the translation epoch survive an unload and come back with the next load.
_OV_OPTIONAL_NAMES = set()
_OV_OPTIONAL_STATE = {}
_OV_OPTIONAL_PRESERVED_NAMES = ("_OVP_PUBLISHER", "_OVT_EPOCH_SEQUENCE")


def _ov_load_optional_integrations():
    global _OV_OPTIONAL_NAMES
    if _OV_OPTIONAL_NAMES:
        return
    namespace = globals()
    before = set(namespace)
    succeeded = False
    try:
        code = compile(_OV_OPTIONAL_SOURCE, "<OV optional runtime integrations>", "exec")
        exec(code, namespace, namespace)
        succeeded = True
    finally:
        _OV_OPTIONAL_NAMES = set(namespace) - before
        if succeeded:
            namespace.update(_OV_OPTIONAL_STATE)


def _ov_unload_optional_integrations():
    global _OV_OPTIONAL_NAMES, _OV_OPTIONAL_STATE
    if not _OV_OPTIONAL_NAMES:
        return
    namespace = globals()
    _OV_OPTIONAL_STATE = dict((name, namespace[name]) for name in _OV_OPTIONAL_PRESERVED_NAMES if name in namespace)
    for name in _OV_OPTIONAL_NAMES:
        namespace.pop(name, None)
    _OV_OPTIONAL_NAMES = set()
