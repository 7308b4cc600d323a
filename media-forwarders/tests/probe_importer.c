/* Imports from the probe media library like an engine catalog: linked against it, so its
 * references carry the library's version node. Its initialiser calls a stub, which works only
 * when the media library's resolver has already run. */
#include "forwarding_probe.h"

static long g_at_load;

__attribute__((constructor)) static void call_at_load(void) {
  g_at_load = probe_many_integers(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

long probe_importer_value_at_load(void) { return g_at_load; }
