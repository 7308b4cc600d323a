/* The launch script, generated at build time from launch_script.py beside this header. */
#ifndef OV_PYTHONHOST_LAUNCH_SCRIPT_TEXT_H
#define OV_PYTHONHOST_LAUNCH_SCRIPT_TEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Executed once per run as a file-input program in the session module. */
extern const char ov_launch_script[];

#ifdef __cplusplus
}
#endif

#endif
