/* What the Cubism Core stand-in recorded: how often each of its functions was called (by exact
 * name; -1 for a name it does not define). */
#ifndef OV_CUBISM_CORE_STANDIN_H
#define OV_CUBISM_CORE_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif

long ov_cubism_core_call_count(const char *name);

#ifdef __cplusplus
}
#endif

#endif
