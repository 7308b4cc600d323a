/* The substrate's runtime API table (static data, reached through the descriptor). */
#ifndef OV_SUBSTRATE_RUNTIME_API_TABLE_H
#define OV_SUBSTRATE_RUNTIME_API_TABLE_H

#include "ov_renpy/substrate.h"

extern const OVRenPyRuntimeApiV1 runtime_api_table;

#endif
