/* The embedded CPython host: one interpreter per process, started by the first session on the
 * engine's main thread (its owner for the life of the process), reused by every later session and
 * never finalized. The runner creates a session host object per session and releases it; the
 * runtime's free releases one that is still recorded.
 *
 * Threads: every entry but post_pending_call runs on the owner thread; the process-wide state has
 * no lock. post_pending_call may be called from any thread. */
#ifndef OV_PYTHONHOST_PYTHON_HOST_H
#define OV_PYTHONHOST_PYTHON_HOST_H

#include <stdint.h>

#include "ov_renpy/layout_assert.h"
#include "ov_renpy/runtime_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OVRenPyPythonHost OVRenPyPythonHost;

/* Built by the runner on its stack for each session; the host copies what it keeps. */
typedef struct OVRenPyPythonHostParamsV1 {
  uint32_t size;                 /* 112; at least 112 */
  uint32_t reserved;
  const char *substrate_root;    /* the runtime's copy of root 7 */
  const char *stdlib_dir;        /* root 7 joined with lib/pythonX.Y */
  const char *extra_search_path; /* null or empty: none */
  const char *renpy_root;        /* the runtime's copy of root 2 */
  const char *engine_release;    /* non-empty */
  const char *abi_tag;           /* non-empty */
  const char *module_set_id;     /* non-empty */
  const char *platform_tag;
  uint32_t device_idiom;
  uint32_t reserved1;
  const char *preferred_locale;
  int (*register_modules)(void); /* called once, before the interpreter starts; 0 success */
  const char *variant;           /* null or empty: "large pc" */
  const char *adapter_root;      /* root 9, checked at first start */
} OVRenPyPythonHostParamsV1;
#define OV_PYTHON_HOST_PARAMS_MIN_SIZE 112u
OV_ASSERT_SIZE(OVRenPyPythonHostParamsV1, 112);
OV_ASSERT_OFFSET(OVRenPyPythonHostParamsV1, substrate_root, 8);
OV_ASSERT_OFFSET(OVRenPyPythonHostParamsV1, device_idiom, 72);
OV_ASSERT_OFFSET(OVRenPyPythonHostParamsV1, preferred_locale, 80);
OV_ASSERT_OFFSET(OVRenPyPythonHostParamsV1, adapter_root, 104);

/* Runtime status: 0 with *out a new host in state 0, claimed; 1 invalid arguments or roots; 3 the
 * interpreter could not start; 4 poisoned, claimed, wrong thread, changed layout or a failed engine
 * rebind; 6 failure. *out is cleared first whenever out is non-null. */
int create_python_host(const OVRenPyRuntimeCreateParamsV1 *params, const OVRenPyPythonHostParamsV1 *host_params,
                       OVRenPyPythonHost **out);

/* Runtime status: 1 for a null host; 4 when the interpreter was never started, the caller does not
 * own it, or the host is not the claimed current one or still running; 0 released and freed. */
int release_python_host(OVRenPyPythonHost *host);

/* The host's error text (possibly empty) for a host; for null, the process-wide text of the last
 * host-level failure, or "Ren'Py Python host is null" when there is none. */
const char *python_host_error(const OVRenPyPythonHost *host);

/* -1 for a null function or before the interpreter is initialized, else Py_AddPendingCall's
 * result. Any thread. */
int post_pending_call(int (*function)(void *), void *argument);

#ifdef __cplusplus
}
#endif

#endif
