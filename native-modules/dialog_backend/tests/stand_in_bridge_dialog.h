/* Scripting the stand-in dialog entry point; the test reaches these through dlsym. */
#ifndef OV_STAND_IN_BRIDGE_DIALOG_H
#define OV_STAND_IN_BRIDGE_DIALOG_H

#include <stddef.h>

/* Later requests get this reply (null: the result -1). */
typedef void (*OvStandInDialogAnswer)(const char *reply);
/* Later requests answer this result with the buffer holding the empty string. */
typedef void (*OvStandInDialogResult)(int result);
typedef const char *(*OvStandInDialogLastRequest)(void);
typedef size_t (*OvStandInDialogCount)(void);

#endif
