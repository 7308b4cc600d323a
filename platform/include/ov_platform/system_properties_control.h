/* Test control of the system properties stand-in (<sys/system_properties.h>). */
#ifndef OV_PLATFORM_SYSTEM_PROPERTIES_CONTROL_H
#define OV_PLATFORM_SYSTEM_PROPERTIES_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets name to value; a null value removes the property. Returns 0, or -1 for a null or empty
 * name or a value of PROP_VALUE_MAX bytes or more (the device refuses those too). */
int ov_platform_set_system_property(const char *name, const char *value);

/* Removes every property and forgets the read counts. */
void ov_platform_clear_system_properties(void);

/* How often __system_property_get was asked for name since start or the last clear. */
uint64_t ov_platform_system_property_reads(const char *name);

#ifdef __cplusplus
}
#endif

#endif
