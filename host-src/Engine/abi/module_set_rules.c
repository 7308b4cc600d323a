/*
 * Decides whether a native module set descriptor is well formed, going from the cheapest facts to
 * the tables. The counts and table pointers are settled first, then requirements, modules and
 * keyed modules are walked in that order. The keyed walk relies on the module walk before it,
 * since it compares names through module indices. No state is kept and nothing is allocated.
 */
#include "module_set_rules.h"

#include <string.h>

#define MODULE_ENTRY_STRIDE 32u
#define KEYED_ENTRY_STRIDE 40u

bool ov_renpy_module_set_text_valid(const char *text) {
  /* strnlen stops at the limit, so a text with no NUL is read for at most 1024 bytes and refused;
     the longest valid text has 1023. */
  return text != NULL && text[0] != '\0' && strnlen(text, OV_RENPY_MODULE_SET_TEXT_LIMIT) < OV_RENPY_MODULE_SET_TEXT_LIMIT;
}

bool ov_renpy_module_set_digest_valid(const char *text) {
  if (text == NULL) return false;
  /* A NUL is not a hex digit, so a short text is refused at its end and nothing beyond it is read. */
  for (size_t i = 0; i < OV_RENPY_MODULE_SET_DIGEST_LENGTH; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return text[OV_RENPY_MODULE_SET_DIGEST_LENGTH] == '\0';
}

const OVRenPyNativeModuleBindingV1 *ov_renpy_module_set_entry(const OVRenPyNativeModuleSetV1 *set, uint64_t i) {
  /* No bounds check: the caller keeps i below the count. Entry 3 lies at byte 96 even if entries
     claim a larger size. */
  return (const OVRenPyNativeModuleBindingV1 *)((const char *)set->modules + i * MODULE_ENTRY_STRIDE);
}

const OVRenPyNativeKeyedModuleBindingV1 *ov_renpy_module_set_keyed_entry(const OVRenPyNativeModuleSetV1 *set,
                                                                          uint64_t i) {
  return (const OVRenPyNativeKeyedModuleBindingV1 *)((const char *)set->keyed_modules + i * KEYED_ENTRY_STRIDE);
}

bool ov_renpy_module_set_counts_valid(const OVRenPyNativeModuleSetV1 *set) {
  if (set == NULL) return false;
  if (set->requirement_count > OV_RENPY_MODULE_SET_REQUIREMENTS_MAX) return false;
  if (set->requirements == NULL && set->requirement_count != 0) return false;
  if (set->modules == NULL || set->module_count < 1 || set->module_count > OV_RENPY_MODULE_SET_MODULES_MAX)
    return false;
  return set->keyed_modules != NULL && set->keyed_module_count >= 1 && set->keyed_module_count <= set->module_count;
}

static bool requirements_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->requirement_count; ++i) {
    if (!ov_renpy_module_set_text_valid(set->requirements[i])) return false;
    /* Strict order also rules out duplicates. */
    if (i > 0 && strcmp(set->requirements[i - 1], set->requirements[i]) >= 0) return false;
  }
  return true;
}

static bool modules_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->module_count; ++i) {
    const OVRenPyNativeModuleBindingV1 *entry = ov_renpy_module_set_entry(set, i);
    /* The size is checked first, so the remaining fields are read only from an entry that claims
       to hold them. */
    if (entry->size < MODULE_ENTRY_STRIDE || entry->index != i || !ov_renpy_module_set_text_valid(entry->name) ||
        !ov_renpy_module_set_text_valid(entry->init_symbol) || entry->init == NULL)
      return false;
    if (i > 0 && strcmp(ov_renpy_module_set_entry(set, i - 1)->name, entry->name) >= 0) return false;
  }
  return true;
}

static bool keyed_modules_valid(const OVRenPyNativeModuleSetV1 *set) {
  for (uint64_t i = 0; i < set->keyed_module_count; ++i) {
    const OVRenPyNativeKeyedModuleBindingV1 *entry = ov_renpy_module_set_keyed_entry(set, i);
    /* module_index must be in range before it selects the module whose name is compared. */
    if (entry->size < KEYED_ENTRY_STRIDE || entry->module_index >= set->module_count ||
        !ov_renpy_module_set_text_valid(entry->name) || !ov_renpy_module_set_text_valid(entry->key) ||
        !ov_renpy_module_set_text_valid(entry->init_symbol) || entry->init == NULL ||
        strcmp(entry->name, ov_renpy_module_set_entry(set, entry->module_index)->name) != 0)
      return false;
    /* Pairwise search for a module already keyed; with 4096 entries that is 8,386,560 comparisons
       at most. */
    for (uint64_t j = 0; j < i; ++j)
      if (ov_renpy_module_set_keyed_entry(set, j)->module_index == entry->module_index) return false;
  }
  return true;
}

bool ov_renpy_module_set_tables_valid(const OVRenPyNativeModuleSetV1 *set) {
  /* The short-circuit order is required: each walk trusts the counts, and keyed_modules_valid
     trusts the module names. */
  return ov_renpy_module_set_counts_valid(set) && requirements_valid(set) && modules_valid(set) &&
         keyed_modules_valid(set);
}
