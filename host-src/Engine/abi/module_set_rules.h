/* The structural rules of a native module set descriptor, in one place for the engine bridge
 * (which checks a set before it asks the substrate to bind it, and answers the Java side whether
 * a catalog payload can be served) and the substrate (which checks it again at bind). Identity
 * (ABI, substrate and union ids) is each side's own. Pure functions, callable from any thread. */
#ifndef OV_RENPY_MODULE_SET_RULES_H
#define OV_RENPY_MODULE_SET_RULES_H

#include <stdbool.h>
#include <stdint.h>

#include "ov_renpy/native_module_set.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OV_RENPY_MODULE_SET_TEXT_LIMIT 1024u     /* a text is shorter than this */
#define OV_RENPY_MODULE_SET_DIGEST_LENGTH 64u
#define OV_RENPY_MODULE_SET_MODULES_MAX 4096u    /* module_count 1..4096 */
#define OV_RENPY_MODULE_SET_REQUIREMENTS_MAX 256u

/* Non-null, non-empty and shorter than OV_RENPY_MODULE_SET_TEXT_LIMIT bytes. */
bool ov_renpy_module_set_text_valid(const char *text);

/* Exactly 64 characters of 0-9 and a-f before the NUL. */
bool ov_renpy_module_set_digest_valid(const char *text);

/* Entry i of the module binding and keyed binding tables, at the record's fixed strides (32 and
 * 40 bytes) whatever sizes the entries claim for themselves. */
const OVRenPyNativeModuleBindingV1 *ov_renpy_module_set_entry(const OVRenPyNativeModuleSetV1 *set, uint64_t i);
const OVRenPyNativeKeyedModuleBindingV1 *ov_renpy_module_set_keyed_entry(const OVRenPyNativeModuleSetV1 *set,
                                                                          uint64_t i);

/* The counts alone, before any table is read: requirements present whenever counted, at most
 * OV_RENPY_MODULE_SET_REQUIREMENTS_MAX of them; modules present with 1 to
 * OV_RENPY_MODULE_SET_MODULES_MAX entries; keyed modules present with 1 to module_count. A reader
 * that walks a table only as far as its count needs this much. */
bool ov_renpy_module_set_counts_valid(const OVRenPyNativeModuleSetV1 *set);

/* The counts and the tables: requirements present whenever counted, at most
 * OV_RENPY_MODULE_SET_REQUIREMENTS_MAX of them, each a valid text, strictly ascending; modules
 * present with 1..OV_RENPY_MODULE_SET_MODULES_MAX entries, keyed modules present with 1 to
 * module_count entries; every entry (read at the fixed strides of 32 and 40 bytes) well formed:
 * its size, its index, valid texts, names strictly ascending, non-null initialisers, keyed entries
 * naming the module at their index, each module keyed at most once. Counts are checked before any
 * table is read. */
bool ov_renpy_module_set_tables_valid(const OVRenPyNativeModuleSetV1 *set);

#ifdef __cplusplus
}
#endif

#endif
