/* The shape an URL must have before the platform module hands it to the host: checked on a copy
 * whose scheme is lowered, which is what the host then receives. Pure; any thread. */
#ifndef OV_PYTHONHOST_PLATFORM_URL_H
#define OV_PYTHONHOST_PLATFORM_URL_H

#include <stdbool.h>
#include <stddef.h>

#define PLATFORM_URL_MAX_BYTES 16384u
#define PLATFORM_URL_SCHEME_MAX_BYTES 32u

/* Checks the UTF-8 text (length bytes) and lowers its scheme in place; on success *scheme_length
 * is the length of the scheme (the text before the first ':'). */
bool platform_url_normalise(char *url, size_t length, size_t *scheme_length);

#endif
