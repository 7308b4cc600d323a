/* The engine's file and message dialogs, answered by the Java side. The dialog backend of the
 * native module sets opens this library with RTLD_NOLOAD and looks the entry point up by name, so
 * it never links against the bridge. */
#ifndef OV_BRIDGE_GAME_DIALOG_H
#define OV_BRIDGE_GAME_DIALOG_H

#include <stddef.h>

#include "ov_renpy/game_dialog.h"
#include "session/bridge_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Hands the JSON request (NUL-terminated UTF-8) to Java's showGameDialog and blocks the calling
 * thread until it answers. Answers the reply's byte count with the reply and a NUL in out, or -1.
 * Null arguments, capacity 0 and an oversized request leave out untouched; every later failure
 * (no Java side, Java threw or answered null, the reply does not fit or holds U+0000) leaves out
 * holding the empty string. Any thread; takes no lock and needs no session. */
OV_BRIDGE_EXPORT int ov_renpy_android_dialog(const char *request, char *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
