/* Stand-in for GNU libiconv, the character converter the application ships for the engine
 * catalogs (Debian has none): GNU's exported names over glibc's iconv, which takes the same
 * encoding names and "//TRANSLIT" and "//IGNORE" suffixes. Counts every call and can fail the next
 * call of an entry point on request (<ov_platform/libiconv_control.h>). */
#include <errno.h>
#include <iconv.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "ov_platform/libiconv.h"
#include "ov_platform/libiconv_control.h"
#include "ov_renpy/layout_assert.h"

#define OV_ICONV_MAGIC 0x4f564943u /* "OVIC" */
#define OV_ICONV_NAME_MAX 96

/* A descriptor: from libiconv_open (heap, freed by libiconv_close) or placed by
 * libiconv_open_into in the caller's storage. Used by one thread at a time, as iconv requires. */
typedef struct OVIconv {
  uint32_t magic;
  int heap;
  int transliterate;
  int discard_ilseq;
  int trivial;
  iconv_t glibc;
  char to[OV_ICONV_NAME_MAX];   /* without suffixes */
  char from[OV_ICONV_NAME_MAX]; /* without suffixes */
} OVIconv;

OV_STATIC_ASSERT(sizeof(OVIconv) <= sizeof(libiconv_allocation_t), "descriptor fits open_into's storage");

/* Process-wide, lock-free: counters and the pending failure of each entry point. */
static atomic_uint_fast64_t g_calls[OV_LIBICONV_CALL_KINDS];
static atomic_int g_fail_next[OV_LIBICONV_CALL_KINDS];

/* Counts the call; answers the errno to fail it with, or 0. */
static int enter(OVLibiconvCall call) {
  atomic_fetch_add(&g_calls[call], 1);
  return atomic_exchange(&g_fail_next[call], 0);
}

uint64_t ov_libiconv_calls(OVLibiconvCall call) {
  return (unsigned)call < OV_LIBICONV_CALL_KINDS ? atomic_load(&g_calls[call]) : 0;
}

void ov_libiconv_fail_next(OVLibiconvCall call, int error) {
  if ((unsigned)call < OV_LIBICONV_CALL_KINDS) atomic_store(&g_fail_next[call], error);
}

void ov_libiconv_reset(void) {
  for (int i = 0; i < OV_LIBICONV_CALL_KINDS; ++i) {
    atomic_store(&g_calls[i], 0);
    atomic_store(&g_fail_next[i], 0);
  }
}

/* Encodings by group, canonical name first: what libiconvlist reports (where glibc converts it)
 * and what iconv_canonicalize maps to. */
static const char *const *const kEncodings[] = {
    (const char *const[]){"UTF-8", "UTF8", NULL},
    (const char *const[]){"ASCII", "US-ASCII", "ANSI_X3.4-1968", "646", NULL},
    (const char *const[]){"ISO-8859-1", "ISO8859-1", "LATIN1", "L1", NULL},
    (const char *const[]){"ISO-8859-15", "ISO8859-15", "LATIN-9", NULL},
    (const char *const[]){"UTF-16", NULL},
    (const char *const[]){"UTF-16LE", NULL},
    (const char *const[]){"UTF-16BE", NULL},
    (const char *const[]){"UTF-32", NULL},
    (const char *const[]){"UTF-32LE", NULL},
    (const char *const[]){"UTF-32BE", NULL},
    (const char *const[]){"UCS-2", NULL},
    (const char *const[]){"UCS-4", NULL},
    (const char *const[]){"WCHAR_T", NULL},
    (const char *const[]){"CP1251", "WINDOWS-1251", NULL},
    (const char *const[]){"CP1252", "WINDOWS-1252", NULL},
    (const char *const[]){"CP1255", "WINDOWS-1255", NULL},
    (const char *const[]){"CP1256", "WINDOWS-1256", NULL},
    (const char *const[]){"KOI8-R", NULL},
    (const char *const[]){"SHIFT_JIS", "SJIS", "MS_KANJI", NULL},
    (const char *const[]){"CP932", NULL},
    (const char *const[]){"EUC-JP", "EUCJP", NULL},
    (const char *const[]){"EUC-KR", "EUCKR", NULL},
    (const char *const[]){"GBK", "CP936", NULL},
    (const char *const[]){"GB18030", NULL},
    (const char *const[]){"BIG5", "BIG-5", NULL},
};
#define OV_ENCODING_GROUPS (sizeof kEncodings / sizeof kEncodings[0])

static const char *canonical(const char *name) {
  for (size_t g = 0; g < OV_ENCODING_GROUPS; ++g)
    for (const char *const *alias = kEncodings[g]; *alias; ++alias)
      if (strcasecmp(*alias, name) == 0) return kEncodings[g][0];
  return name;
}

/* Copies name without its "//..." suffixes into out, noting the suffixes; 0 when it does not fit. */
static int split_name(const char *name, char *out, int *transliterate, int *discard_ilseq) {
  const char *suffix = strstr(name, "//");
  size_t length = suffix ? (size_t)(suffix - name) : strlen(name);
  if (length >= OV_ICONV_NAME_MAX) return 0;
  memcpy(out, name, length);
  out[length] = '\0';
  if (suffix) {
    if (transliterate && strcasestr(suffix, "TRANSLIT")) *transliterate = 1;
    if (discard_ilseq && strcasestr(suffix, "IGNORE")) *discard_ilseq = 1;
  }
  return 1;
}

/* Opens glibc's converter for cd's names and flags. */
static iconv_t open_glibc(const OVIconv *cd) {
  char to[OV_ICONV_NAME_MAX + 20];
  strcpy(to, cd->to);
  if (cd->transliterate) strcat(to, "//TRANSLIT");
  if (cd->discard_ilseq) strcat(to, "//IGNORE");
  return iconv_open(to, cd->from);
}

static int fill(OVIconv *cd, const char *tocode, const char *fromcode) {
  memset(cd, 0, sizeof *cd);
  if (tocode == NULL || fromcode == NULL || !split_name(tocode, cd->to, &cd->transliterate, &cd->discard_ilseq) ||
      !split_name(fromcode, cd->from, NULL, NULL)) {
    errno = EINVAL;
    return -1;
  }
  cd->glibc = open_glibc(cd);
  if (cd->glibc == (iconv_t)-1) return -1;
  cd->trivial = strcasecmp(canonical(cd->to), canonical(cd->from)) == 0;
  cd->magic = OV_ICONV_MAGIC;
  return 0;
}

static OVIconv *descriptor(libiconv_t cd) {
  OVIconv *d = (OVIconv *)cd;
  if (d == NULL || d == (OVIconv *)-1 || d->magic != OV_ICONV_MAGIC) {
    errno = EBADF;
    return NULL;
  }
  return d;
}

libiconv_t libiconv_open(const char *tocode, const char *fromcode) {
  int error = enter(OV_LIBICONV_OPEN);
  if (error) {
    errno = error;
    return (libiconv_t)-1;
  }
  OVIconv *cd = malloc(sizeof *cd);
  if (cd == NULL) {
    errno = ENOMEM;
    return (libiconv_t)-1;
  }
  if (fill(cd, tocode, fromcode) != 0) {
    int saved = errno;
    free(cd);
    errno = saved;
    return (libiconv_t)-1;
  }
  cd->heap = 1;
  return cd;
}

int libiconv_open_into(const char *tocode, const char *fromcode, libiconv_allocation_t *resultp) {
  int error = enter(OV_LIBICONV_OPEN_INTO);
  if (error) {
    errno = error;
    return -1;
  }
  if (resultp == NULL) {
    errno = EINVAL;
    return -1;
  }
  /* GNU's descriptor lives wholly in the caller's storage and is never closed; glibc's converter
   * behind it is held until libiconv_close, which such callers may still call. */
  return fill((OVIconv *)resultp, tocode, fromcode);
}

size_t libiconv(libiconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
  int error = enter(OV_LIBICONV_CONVERT);
  OVIconv *d = descriptor(cd);
  if (d == NULL) return (size_t)-1;
  if (error) {
    errno = error;
    return (size_t)-1;
  }
  return iconv(d->glibc, inbuf, inbytesleft, outbuf, outbytesleft);
}

int libiconv_close(libiconv_t cd) {
  enter(OV_LIBICONV_CLOSE);
  OVIconv *d = descriptor(cd);
  if (d == NULL) return -1;
  iconv_close(d->glibc);
  d->magic = 0;
  if (d->heap) free(d);
  return 0;
}

int libiconvctl(libiconv_t cd, int request, void *argument) {
  int error = enter(OV_LIBICONV_CTL);
  OVIconv *d = descriptor(cd);
  if (d == NULL) return -1;
  if (error) {
    errno = error;
    return -1;
  }
  int *value = (int *)argument;
  int *flag = NULL;
  switch (request) {
    case OV_ICONV_TRIVIALP:
      *value = d->trivial;
      return 0;
    case OV_ICONV_GET_TRANSLITERATE:
      *value = d->transliterate;
      return 0;
    case OV_ICONV_GET_DISCARD_ILSEQ:
      *value = d->discard_ilseq;
      return 0;
    case OV_ICONV_SET_TRANSLITERATE:
      flag = &d->transliterate;
      break;
    case OV_ICONV_SET_DISCARD_ILSEQ:
      flag = &d->discard_ilseq;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  /* glibc fixes the flags when a converter is opened: a change opens a new one (its shift state
   * starts afresh, as after a reset) and keeps the old one when that fails. */
  int old = *flag;
  *flag = *value != 0;
  if (*flag == old) return 0;
  iconv_t fresh = open_glibc(d);
  if (fresh == (iconv_t)-1) {
    *flag = old;
    return -1;
  }
  iconv_close(d->glibc);
  d->glibc = fresh;
  return 0;
}

void libiconvlist(int (*do_one)(unsigned int namescount, const char *const *names, void *data), void *data) {
  enter(OV_LIBICONV_LIST);
  if (do_one == NULL) return;
  for (size_t g = 0; g < OV_ENCODING_GROUPS; ++g) {
    iconv_t probe = iconv_open("UTF-8", kEncodings[g][0]);
    if (probe == (iconv_t)-1) continue;
    iconv_close(probe);
    unsigned count = 0;
    while (kEncodings[g][count]) ++count;
    if (do_one(count, kEncodings[g], data) != 0) return;
  }
}

const char *iconv_canonicalize(const char *name) {
  enter(OV_LIBICONV_CANONICALIZE);
  return name ? canonical(name) : NULL;
}

void libiconv_set_relocation_prefix(const char *orig_prefix, const char *curr_prefix) {
  (void)orig_prefix;
  (void)curr_prefix;
  enter(OV_LIBICONV_SET_RELOCATION_PREFIX);
}
