/* The tests' own forwarding target: see forwarding_probe.h. */
#include "forwarding_probe.h"

#include <stdarg.h>
#include <stdio.h>

/* Swapping unequal arguments shows in the sum: a1 = 1, a2 = 2 contributes 5, the reverse 4. Equal
   arguments would hide a swap. */
long probe_many_integers(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8,
                         long a9, long a10) {
  return a1 * 1 + a2 * 2 + a3 * 3 + a4 * 4 + a5 * 5 + a6 * 6 + a7 * 7 + a8 * 8 + a9 * 9 + a10 * 10;
}

/* The factor of 1000 lifts the integers' share above that of small doubles, so an error in either
   group is easier to tell apart. */
double probe_many_doubles(double d1, int i1, double d2, int i2, double d3, int i3, double d4,
                          int i4, double d5, int i5, double d6, int i6, double d7, int i7,
                          double d8, int i8, double d9, double d10) {
  return d1 * 1 + d2 * 2 + d3 * 3 + d4 * 4 + d5 * 5 + d6 * 6 + d7 * 7 + d8 * 8 + d9 * 9 + d10 * 10 +
         (i1 * 11 + i2 * 12 + i3 * 13 + i4 * 14 + i5 * 15 + i6 * 16 + i7 * 17 + i8 * 18) * 1000.0;
}

/* Returns the length of the full text without its terminator, which can exceed capacity when the
   output was cut short. */
int probe_format(char *out, size_t capacity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(out, capacity, format, args);
  va_end(args);
  return n;
}

ProbeBig probe_big(long seed, double scale) {
  ProbeBig big;
  for (int i = 0; i < 5; ++i) big.values[i] = seed * (i + 1);
  big.scale = scale;
  return big;
}

/* Changes its own by-value copy; the caller's structure stays as it was. */
ProbeBig probe_big_echo(ProbeBig in, long add) {
  for (int i = 0; i < 5; ++i) in.values[i] += add;
  in.scale *= 2;
  return in;
}

ProbePair probe_pair(ProbePair in) {
  ProbePair out = {in.real * 2, in.whole + 1};
  return out;
}

long double probe_long_double(long double x) { return x * 3; }
