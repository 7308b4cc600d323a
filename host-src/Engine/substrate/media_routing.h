/* The runtime's routing entries: geometry, lifecycle, input, text and extended input reach the
 * bound media backend through these, after the thread, state and pointer rules. Engine main
 * thread, except input_capabilities (any thread). */
#ifndef OV_SUBSTRATE_MEDIA_ROUTING_H
#define OV_SUBSTRATE_MEDIA_ROUTING_H

#include <stdbool.h>
#include <stdint.h>

#include "ov_renpy/substrate.h"

#define OV_RENPY_TEXT_MAX_BYTES 4096u

int runtime_update_host_geometry(RenPyRuntime *rt, const OVRenPyHostGeometryV1 *geometry);
int runtime_forward_lifecycle_with_details(RenPyRuntime *rt, uint32_t type, const OVRenPyLifecycleDetailsV1 *details);
int runtime_send_input(RenPyRuntime *rt, const OVRenPyInputEventV1 *event);
int runtime_send_text(RenPyRuntime *rt, const char *utf8, uint32_t length);
int runtime_send_extended_input(RenPyRuntime *rt, const OVRenPyExtendedInputEventV1 *event);
uint32_t runtime_input_capabilities(RenPyRuntime *rt);

/* 1 to 4096 bytes of shortest-form UTF-8 without surrogates, nothing above U+10FFFF, no sequence
 * cut by the end, and no control character (below U+0020, U+007F, U+0080 to U+009F). */
bool runtime_text_acceptable(const char *utf8, uint32_t length);

#endif
