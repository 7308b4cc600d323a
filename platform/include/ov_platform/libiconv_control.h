/* Test control of the libiconv stand-in (<ov_platform/libiconv.h>): call counts and failure
 * injection. Process-wide; safe from any thread. */
#ifndef OV_PLATFORM_LIBICONV_CONTROL_H
#define OV_PLATFORM_LIBICONV_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum OVLibiconvCall {
  OV_LIBICONV_OPEN = 0,
  OV_LIBICONV_CONVERT = 1,
  OV_LIBICONV_CLOSE = 2,
  OV_LIBICONV_OPEN_INTO = 3,
  OV_LIBICONV_CTL = 4,
  OV_LIBICONV_LIST = 5,
  OV_LIBICONV_CANONICALIZE = 6,
  OV_LIBICONV_SET_RELOCATION_PREFIX = 7,
  OV_LIBICONV_CALL_KINDS = 8
} OVLibiconvCall;

/* How often each entry point was called since start or the last reset. */
uint64_t ov_libiconv_calls(OVLibiconvCall call);

/* The next call of `call` fails with errno `error` (libiconv_open, libiconv_open_into, libiconv
 * and libiconvctl; the others cannot fail). */
void ov_libiconv_fail_next(OVLibiconvCall call, int error);

void ov_libiconv_reset(void);

#ifdef __cplusplus
}
#endif

#endif
