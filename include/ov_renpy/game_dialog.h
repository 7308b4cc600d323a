/* The game dialog entry point between the engine bridge, which exports it, and the dialog backend
 * of the native module sets and catalogs, which finds it at run time in a bridge the process has
 * already loaded (it never links the bridge). Requests and replies are NUL-terminated UTF-8 JSON
 * texts; both sides take their limits from here. */
#ifndef OV_RENPY_GAME_DIALOG_H
#define OV_RENPY_GAME_DIALOG_H

#include <stddef.h>

/* The library and the unmangled name the backend looks up. */
#define OV_RENPY_DIALOG_LIBRARY "libengine_vn.so"
#define OV_RENPY_DIALOG_ENTRY_NAME "ov_renpy_android_dialog"

/* The longest request, in bytes without its NUL. */
#define OV_RENPY_DIALOG_MAX_REQUEST 0x20000
/* The backend's reply buffer: a reply of up to this many bytes minus one, plus its NUL. */
#define OV_RENPY_DIALOG_REPLY_CAPACITY 0x20000

/* Blocks the calling thread until Java answers. The reply's byte count with the reply and a NUL
 * in out, or -1 (a negative number) on any failure. */
typedef int (*OVRenPyAndroidDialogFn)(const char *request, char *out, size_t capacity);

#endif
