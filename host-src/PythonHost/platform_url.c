/*
 * Checks a URL in one pass of growing strictness: size, scheme, forbidden bytes, then the
 * authority of web addresses. The scheme is lowered along the way, so a refused text may already
 * be changed.
 */
#include "platform_url.h"

#include <string.h>

static bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/* Digits and "+", "-", "." may follow but not start a scheme: "a2:" passes and "2a:" is refused. */
static bool is_scheme_byte(unsigned char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool platform_url_normalise(char *url, size_t length, size_t *scheme_length) {
  if (length == 0 || length > PLATFORM_URL_MAX_BYTES || memchr(url, '\0', length) != NULL) return false;
  const char *colon = memchr(url, ':', length);
  if (colon == NULL) return false;
  size_t scheme = (size_t)(colon - url);
  if (scheme == 0 || scheme > PLATFORM_URL_SCHEME_MAX_BYTES || !is_letter((unsigned char)url[0])) return false;
  for (size_t i = 0; i < scheme; ++i) {
    unsigned char c = (unsigned char)url[i];
    if (!is_scheme_byte(c)) return false;
    if (c >= 'A' && c <= 'Z') url[i] = (char)(c - 'A' + 'a');
  }
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)url[i];
    /* Spaces and control bytes are refused anywhere; bytes from 0x80 up, as in UTF-8 letters,
       pass. */
    if (c <= 0x20 || c == 0x7F) return false;
  }
  /* Comparing in lower case only works because the loop above has already lowered "HTTP". */
  bool web = (scheme == 4 && memcmp(url, "http", 4) == 0) || (scheme == 5 && memcmp(url, "https", 5) == 0);
  if (web) {
    const char *rest = colon + 1;
    size_t left = length - scheme - 1;
    /* An authority must follow: "//" and then neither the end nor a third slash. */
    if (left < 3 || rest[0] != '/' || rest[1] != '/' || rest[2] == '/') return false;
  }
  *scheme_length = scheme;
  return true;
}
