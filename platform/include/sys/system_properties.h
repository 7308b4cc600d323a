/* Stand-in for the Android system properties interface (<sys/system_properties.h>, bionic).
 *
 * Our own declaration of the one read this system makes. Values come from a table that tests
 * fill through <ov_platform/system_properties_control.h>; it starts empty. */
#ifndef OV_PLATFORM_SYS_SYSTEM_PROPERTIES_H
#define OV_PLATFORM_SYS_SYSTEM_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Largest value, terminator included. */
#define PROP_VALUE_MAX 92

/* Copies the value of name into value (PROP_VALUE_MAX bytes) and returns its length. An unknown
 * or null name gives "" and 0. */
int __system_property_get(const char *name, char *value);

#ifdef __cplusplus
}
#endif

#endif
