/* The vocabulary of the runtime interface: status codes, runtime states, configuration flags,
 * permission bits, lifecycle types, log levels and the runtime ABI version. Shared by the engine
 * bridge, the substrates and the media hosts; the numbers are the same everywhere. */
#ifndef OV_RENPY_RUNTIME_CODES_H
#define OV_RENPY_RUNTIME_CODES_H

#include <stdint.h>

#include "ov_renpy/versioned_table.h"

/* Runtime ABI 1.18: answered by ov_renpy_runtime_v1_abi_version and written into the create
 * parameters' version field. Create parameters of 1.1 up to 1.18 are accepted. */
#define OV_RENPY_RUNTIME_ABI_VERSION OV_VERSION(1, 0x12)
#define OV_RENPY_CREATE_PARAMS_MIN_VERSION OV_VERSION(1, 0x01)
#define OV_RENPY_CREATE_PARAMS_MAX_VERSION OV_RENPY_RUNTIME_ABI_VERSION

/* Status codes of every runtime entry point and media backend handler. */
enum {
  OV_RENPY_STATUS_OK = 0,
  OV_RENPY_STATUS_INVALID = 1,         /* null, too small, out of range, malformed text, no handler */
  OV_RENPY_STATUS_UNSUPPORTED = 2,     /* record version, descriptor, no usable media backend */
  OV_RENPY_STATUS_MEDIA_VERSION = 3,   /* a media backend's version check refused */
  OV_RENPY_STATUS_WRONG_STATE = 4,     /* wrong state, busy or not owned */
  OV_RENPY_STATUS_INPUT_REFUSED = 5,   /* modifiers, second pointer, no handler or slot */
  OV_RENPY_STATUS_FAILURE = 6,         /* allocation, teardown, SDL or Python */
  OV_RENPY_STATUS_NOT_MAIN_THREAD = 7  /* called off the engine's main thread */
};

/* Runtime states; 0 is what state answers for a null runtime and what the bridge reports when no
 * session exists. */
enum {
  OV_RENPY_STATE_NONE = 0,
  OV_RENPY_STATE_CREATED = 1,
  OV_RENPY_STATE_STARTING = 2,
  OV_RENPY_STATE_RUNNING = 3,
  OV_RENPY_STATE_STOPPING = 4,
  OV_RENPY_STATE_FAILED = 5,
  OV_RENPY_STATE_FINISHED = 6
};

/* Configuration flags (values of 512 and above are refused). */
enum {
  OV_RENPY_CONFIG_AUTO_MODE = 1u,
  OV_RENPY_CONFIG_PASS_2 = 2u,
  OV_RENPY_CONFIG_MUTE_WITH_SILENT_MODE = 4u, /* masked out of what Python sees */
  OV_RENPY_CONFIG_UNREAD_SKIP = 8u,
  OV_RENPY_CONFIG_DEVELOPER = 16u,
  OV_RENPY_CONFIG_CONSOLE = 32u,
  OV_RENPY_CONFIG_CLEAR_SESSION_BITS = 64u,   /* clears OV_RENPY_CONFIG_CLEARED_BY_64 on copy */
  OV_RENPY_CONFIG_PASS_128 = 128u,
  OV_RENPY_CONFIG_PASS_256 = 256u
};
#define OV_RENPY_CONFIG_LIMIT 512u
#define OV_RENPY_CONFIG_CLEARED_BY_64 0x8Bu

/* Platform permission bits (at most 7). Bits 2 and 4 are carried without effect. */
enum { OV_RENPY_PERMISSION_NETWORK = 1u };
#define OV_RENPY_PERMISSION_MAX 7u

/* Lifecycle types of forward_lifecycle_with_details; media backends refuse others with 1. */
enum {
  OV_RENPY_LIFECYCLE_STOP = 1,              /* also resets held input */
  OV_RENPY_LIFECYCLE_PAUSE = 2,             /* also resets held input */
  OV_RENPY_LIFECYCLE_RESUME = 3,
  OV_RENPY_LIFECYCLE_START = 4,
  OV_RENPY_LIFECYCLE_LOW_MEMORY = 5,
  OV_RENPY_LIFECYCLE_TERMINATE = 6,
  OV_RENPY_LIFECYCLE_SURFACE_CHANGED = 7,
  OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_BEGIN = 8,
  OV_RENPY_LIFECYCLE_AUDIO_INTERRUPT_END = 9, /* details.value bit 0: audio may resume */
  OV_RENPY_LIFECYCLE_AUDIO_OUTPUT_RESTART = 10
};
#define OV_RENPY_LIFECYCLE_MAX 10
#define OV_RENPY_LIFECYCLE_RESUME_AUDIO 1u

/* Log levels of the host callbacks' log line. */
enum {
  OV_RENPY_LOG_DEBUG = 0,
  OV_RENPY_LOG_INFO = 1,
  OV_RENPY_LOG_WARNING = 2,
  OV_RENPY_LOG_ERROR = 3
};

/* Input event types (OVRenPyInputEventV1.type). Types 3 and 4 are treated alike everywhere. */
enum {
  OV_RENPY_INPUT_POINTER_DOWN = 1,
  OV_RENPY_INPUT_POINTER_MOVE = 2,
  OV_RENPY_INPUT_POINTER_UP = 3,
  OV_RENPY_INPUT_POINTER_CANCEL = 4,
  OV_RENPY_INPUT_KEY_DOWN = 5,
  OV_RENPY_INPUT_KEY_UP = 6,
  OV_RENPY_INPUT_HOST_COMMAND = 7
};

/* Host command details (type 7, in code). 3, 4 and 7 to 10 go through the control channel. */
enum {
  OV_RENPY_HOST_COMMAND_ACTION_4 = 3,
  OV_RENPY_HOST_COMMAND_TOGGLE_AUTO = 4,
  OV_RENPY_HOST_COMMAND_TAP_KEY_22 = 5,
  OV_RENPY_HOST_COMMAND_BEGIN_TEXT = 6,
  OV_RENPY_HOST_COMMAND_ACTION_8 = 7,
  OV_RENPY_HOST_COMMAND_ACTION_16 = 8,
  OV_RENPY_HOST_COMMAND_SKIP_UNREAD = 9,
  OV_RENPY_HOST_COMMAND_SKIP_READ_ONLY = 10
};

/* Extended input event types (OVRenPyExtendedInputEventV1.type). */
enum {
  OV_RENPY_EXT_CONTROLLER_ATTACH = 1,
  OV_RENPY_EXT_CONTROLLER_DETACH = 2,
  OV_RENPY_EXT_CONTROLLER_BUTTON = 3,
  OV_RENPY_EXT_CONTROLLER_AXIS = 4,
  OV_RENPY_EXT_RELATIVE_MOTION = 5,
  OV_RENPY_EXT_MOUSE_BUTTON = 6,
  OV_RENPY_EXT_WHEEL = 7,
  OV_RENPY_EXT_RESET_INPUT = 8
};

/* Start-up progress flags and limits. */
enum {
  OV_RENPY_STARTUP_FLAG_1 = 1u,
  OV_RENPY_STARTUP_FLAG_2 = 2u,
  OV_RENPY_STARTUP_BEGUN = 4u,
  OV_RENPY_STARTUP_COMPLETE = 8u,
  OV_RENPY_STARTUP_FIRST_FRAME = 16u
};
#define OV_RENPY_STARTUP_FLAGS_LIMIT 32u
#define OV_RENPY_STARTUP_STAGE_FIRST 1
#define OV_RENPY_STARTUP_STAGE_LAST 13

/* Game progress statuses 1 to 4; only status 1 carries counts. */
#define OV_RENPY_GAME_PROGRESS_COUNTED 1u
#define OV_RENPY_GAME_PROGRESS_STATUS_MAX 4u

#endif
