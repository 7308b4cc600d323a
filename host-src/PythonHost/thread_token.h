/* A process-unique identity for the calling thread. pthread_t values are reused once a thread
 * has ended, so a later thread could pass an owner check meant for an earlier one; a token is
 * never handed out twice. */
#ifndef OV_THREAD_TOKEN_H
#define OV_THREAD_TOKEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling thread's token, never 0; the same on every call from that thread. */
uint64_t ov_thread_token(void);

#ifdef __cplusplus
}
#endif

#endif
