/* The Python 2 host's embedded texts: the launch script and the process-state record, generated
 * at build time from the .py files beside this header. */
#ifndef OV_PYTHON27HOST_PY27_TEXTS_H
#define OV_PYTHON27HOST_PY27_TEXTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Executed once per attempt as a file-input program in the session module. */
extern const char ov_py27_launch_script[];
/* The host's record of process-wide state (restore() after every cleanup); run once at start-up. */
extern const char ov_py27_process_state_script[];

#ifdef __cplusplus
}
#endif

#endif
