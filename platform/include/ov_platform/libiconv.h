/* Stand-in for GNU libiconv, which the application ships for the engine catalogs and which Debian
 * does not have: its exported names over glibc's iconv (see platform/libiconv/libiconv.c).
 * Declared here under the library's own names; the calls behave as GNU libiconv documents, within
 * what glibc's converters can do. Test control: <ov_platform/libiconv_control.h>. */
#ifndef OV_PLATFORM_LIBICONV_H
#define OV_PLATFORM_LIBICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *libiconv_t;

/* Storage that libiconv_open_into fills; the descriptor is then (libiconv_t)&storage and is never
 * closed. The same size as GNU libiconv's on 64-bit targets. */
typedef struct {
  void *dummy1[28];
  unsigned char dummy2[8];
} libiconv_allocation_t;

/* libiconvctl requests, numbered as GNU libiconv numbers them. */
#define OV_ICONV_TRIVIALP 0
#define OV_ICONV_GET_TRANSLITERATE 1
#define OV_ICONV_SET_TRANSLITERATE 2
#define OV_ICONV_GET_DISCARD_ILSEQ 3
#define OV_ICONV_SET_DISCARD_ILSEQ 4

libiconv_t libiconv_open(const char *tocode, const char *fromcode);
size_t libiconv(libiconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int libiconv_close(libiconv_t cd);
int libiconv_open_into(const char *tocode, const char *fromcode, libiconv_allocation_t *resultp);
int libiconvctl(libiconv_t cd, int request, void *argument);
/* Calls do_one with each group of names for one encoding until it answers non-zero. */
void libiconvlist(int (*do_one)(unsigned int namescount, const char *const *names, void *data),
                  void *data);
/* The canonical name of an encoding, or name itself when it is not known. */
const char *iconv_canonicalize(const char *name);
/* Relocation of the library's data files: there are none here, so it only records the call. */
void libiconv_set_relocation_prefix(const char *orig_prefix, const char *curr_prefix);

#ifdef __cplusplus
}
#endif

#endif
