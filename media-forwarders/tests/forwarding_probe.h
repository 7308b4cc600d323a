/* A target library of the tests' own: functions whose calling conventions a forwarding stub must
 * leave intact (stack arguments, floating point, variadic calls, structures by value and
 * returned through memory, x87 results). */
#ifndef OV_FORWARDING_PROBE_H
#define OV_FORWARDING_PROBE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returned through memory: the caller passes the result's address in rdi. */
typedef struct ProbeBig {
  long values[5];
  double scale;
} ProbeBig;

/* Returned in xmm0 and rax, passed in the same. */
typedef struct ProbePair {
  double real;
  long whole;
} ProbePair;

/* Each argument weighted by its position, so a shifted or lost argument changes the sum. */
long probe_many_integers(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8,
                         long a9, long a10);
/* Doubles in xmm0-7 and on the stack, interleaved with integers in registers and on the stack. */
double probe_many_doubles(double d1, int i1, double d2, int i2, double d3, int i3, double d4,
                          int i4, double d5, int i5, double d6, int i6, double d7, int i7,
                          double d8, int i8, double d9, double d10);
/* vsnprintf into out: needs the caller's al (vector registers used) and its stack arguments. */
int probe_format(char *out, size_t capacity, const char *format, ...);
ProbeBig probe_big(long seed, double scale);
/* A structure on the stack in, another through memory out. */
ProbeBig probe_big_echo(ProbeBig in, long add);
ProbePair probe_pair(ProbePair in);
long double probe_long_double(long double x);

#ifdef __cplusplus
}
#endif

#endif
