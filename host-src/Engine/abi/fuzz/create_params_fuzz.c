/* The create parameters with their feature and variant grammars, and the host callbacks record.
 * Each record sits in a heap block of exactly the size it claims, so a reader that goes past the
 * fields its size covers is caught; the grammars are held to a second, independent reading. */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_input.h"
#include "ov_renpy/runtime_codes.h"
#include "runtime_abi_rules.h"

/* The feature grammar read token by token from a copy split at the commas. */
static bool reference_features(const char *list) {
  /* Splits at the commas and works on NUL-terminated copies, so strspn and strcmp stand in for the
     byte loop and length-aware compare of ov_renpy_feature_list_valid. */
  size_t n = strlen(list);
  if (n == 0) return true;
  if (n > 511) return false;
  char previous[33] = "";
  unsigned tokens = 0;
  size_t start = 0;
  /* Runs to i == n so that the closing NUL ends the last token. For "a," the second token is
     closed at i == 2 with length 0, which refuses a trailing comma. */
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && list[i] != ',') continue;
    size_t len = i - start;
    /* The length limit must hold before the memcpy below: token and previous have room for 32
       bytes and a NUL. */
    if (len < 1 || len > 32 || ++tokens > 16) return false;
    char token[33];
    memcpy(token, list + start, len);
    token[len] = '\0';
    if (!(token[0] >= 'a' && token[0] <= 'z')) return false;
    if (strspn(token, "abcdefghijklmnopqrstuvwxyz0123456789+-.") != len) return false;
    if (tokens > 1 && strcmp(previous, token) >= 0) return false;
    memcpy(previous, token, len + 1);
    start = i + 1;
  }
  return true;
}

/* Same splitting as the feature reading, but at spaces and with no ordering rule, so repeated
   words pass. */
static bool reference_variant(const char *variant) {
  size_t n = strlen(variant);
  if (n == 0) return true;
  if (n > 255) return false;
  unsigned words = 0;
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && variant[i] != ' ') continue;
    size_t len = i - start;
    if (len < 1 || len > 32 || ++words > 16) return false;
    for (size_t k = start; k < i; ++k) {
      char c = variant[k];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    start = i + 1;
  }
  return true;
}

static void check_create_params(OvFuzzInput *in) {
  OVRenPyRuntimeCreateParamsV1 full;
  memset(&full, 0, sizeof full);
  uint32_t size = ov_fuzz_u8(in);  /* 0..255 covers every cut of the 120-byte record */
  full.size = size;
  /* Runs from one below the minimum version to 18 above it, so versions under the range are tried
     too. */
  full.version = OV_RENPY_CREATE_PARAMS_MIN_VERSION + (ov_fuzz_u8(in) % 20) - 1;
  full.configuration_flags = ov_fuzz_u32(in) % 1024;
  /* The reserved fields are non-zero only for an input byte of 0xFF; otherwise almost every record
     would be refused here and the later rules seldom reached. */
  full.reserved0 = ov_fuzz_u8(in) == 0xFF;
  full.platform_permissions = ov_fuzz_u8(in) % 10;
  full.reserved1 = ov_fuzz_u8(in) == 0xFF;
  /* The whole byte selects a null root: 1 to 9 null one of the nine, and other values none. Bits
     0x80 and 0x40 null the features and the variant, so 0xC0 nulls both and leaves the roots
     alone. */
  uint8_t null_mask = ov_fuzz_u8(in);
  char *texts[11];
  for (int i = 0; i < 11; ++i) texts[i] = ov_fuzz_text(in, NULL);
  const char **roots[] = {&full.game_root,  &full.save_root,      &full.renpy_root,
                          &full.writable_container_root, &full.cache_root, &full.log_root,
                          &full.temporary_root, &full.substrate_root, &full.engine_library_root};
  /* The texts array keeps ownership of the strings, so a pointer nulled in the record is still
     freed at the end. */
  for (int i = 0; i < 9; ++i) *roots[i] = (null_mask == i + 1) ? NULL : texts[i];
  full.features = (null_mask & 0x80) ? NULL : texts[9];
  full.variant = (null_mask & 0x40) ? NULL : texts[10];

  /* The record as a writer of the given size hands it over: nothing after it. */
  size_t block = size < 8 ? 8 : size;
  /* At least 8 bytes are allocated so that the size field can be read even when the claimed size
     is 0. */
  unsigned char *copy = malloc(block);
  memcpy(copy, &full, block < sizeof full ? block : sizeof full);
  /* A claimed size beyond the known record gets non-zero filler, which must not affect the status. */
  if (block > sizeof full) memset(copy + sizeof full, 0xA5, block - sizeof full);
  int status = ov_renpy_create_params_status((const OVRenPyRuntimeCreateParamsV1 *)copy);

  bool in_range = full.version >= OV_RENPY_CREATE_PARAMS_MIN_VERSION && full.version <= OV_RENPY_CREATE_PARAMS_MAX_VERSION;
  bool roots_ok = true;
  for (int i = 0; i < 9; ++i) roots_ok = roots_ok && *roots[i] != NULL && (*roots[i])[0] == '/';
  /* Judged from the full record even when the copy is cut; the expected status looks at it only
     once size reaches 112. From 112 to 119 a bad variant must be ignored. */
  bool fields_ok = roots_ok && full.configuration_flags < 512 && !full.reserved0 && full.platform_permissions <= 7 &&
                   !full.reserved1 && (full.features == NULL || reference_features(full.features)) &&
                   (size < 120 || full.variant == NULL || reference_variant(full.variant));
  /* The order matters: with a bad version, size 5 gives INVALID but size 50 gives UNSUPPORTED,
     while size 50 with a good version gives INVALID. */
  int expected = size < 8 ? OV_RENPY_STATUS_INVALID
                 : !in_range ? OV_RENPY_STATUS_UNSUPPORTED
                 : size < 112 ? OV_RENPY_STATUS_INVALID
                 : fields_ok ? OV_RENPY_STATUS_OK
                             : OV_RENPY_STATUS_INVALID;
  OV_FUZZ_CHECK(status == expected);
  /* The two grammars are also compared directly, so texts that the null mask or the size hid from
     the status check still count. */
  OV_FUZZ_CHECK(ov_renpy_feature_list_valid(texts[9]) == reference_features(texts[9]));
  OV_FUZZ_CHECK(ov_renpy_variant_valid(texts[10]) == reference_variant(texts[10]));

  uint32_t stored = ov_renpy_normalise_configuration_flags(full.configuration_flags);
  /* With 64 set, no bit of 0x8B may remain, and putting the cleared bits back must give the input,
     which shows that no other bit changed. */
  if (full.configuration_flags & 64) OV_FUZZ_CHECK((stored & 0x8Bu) == 0 && (stored | (full.configuration_flags & 0x8Bu)) == full.configuration_flags);
  else OV_FUZZ_CHECK(stored == full.configuration_flags);

  free(copy);
  for (int i = 0; i < 11; ++i) free(texts[i]);
}

static void check_callbacks(OvFuzzInput *in) {
  uint32_t size = ov_fuzz_u8(in) % 72;
  size_t block = size < 4 ? 4 : size;
  unsigned char *copy = malloc(block);
  /* The fill bytes are 1 to 71, never zero, so a callback pointer that the size covers reads as
     non-null. */
  for (size_t i = 0; i < block; ++i) copy[i] = (unsigned char)(i + 1);
  memcpy(copy, &size, sizeof size);
  OVRenPyRuntimeHostCallbacksV1 kept;
  ov_renpy_host_callbacks_copy((const OVRenPyRuntimeHostCallbacksV1 *)copy, &kept);
  OV_FUZZ_CHECK(ov_renpy_host_callbacks_acceptable((const OVRenPyRuntimeHostCallbacksV1 *)copy) == (size >= 32));
  /* A callback cut by the size counts as absent; one the size covers is taken as given. */
  OV_FUZZ_CHECK((kept.game_progress != NULL) == (size >= 56));
  OV_FUZZ_CHECK((kept.state_changed != NULL) == (size >= 24));
  /* A size above the record, up to 71 here, must come back capped at the record's own size. */
  OV_FUZZ_CHECK(kept.size == (size < sizeof kept ? size : sizeof kept));
  free(copy);
}

static void check_startup_steps(OvFuzzInput *in) {
  OVRenPyStartupProgressTracker tracker;
  memset(&tracker, 0, sizeof tracker);
  uint64_t last_sequence = 0;
  bool closed = false;
  while (in->size > 0) {
    uint32_t stage = ov_fuzz_u8(in) % 16;
    uint64_t done = ov_fuzz_u8(in) % 8, total = ov_fuzz_u8(in) % 8;
    /* Flags run to 39 and stages to 15, so values on both sides of the limits 32 and 13 occur. */
    uint32_t flags = ov_fuzz_u8(in) % 40;
    uint64_t sequence = 0;
    OVRenPyStartupProgressTracker before = tracker;
    bool accepted = ov_renpy_startup_progress_accept(&tracker, stage, done, total, flags, &sequence);
    if (!accepted) {
      /* A refused step must leave the tracker as it was, including its sequence. */
      OV_FUZZ_CHECK(memcmp(&before, &tracker, sizeof tracker) == 0);
      continue;
    }
    /* These conditions are necessary for acceptance, not sufficient; the stage ordering is not
       modelled here. A total of 0 puts no bound on done. */
    OV_FUZZ_CHECK(!closed && stage >= 1 && stage <= 13 && flags < 32 && (total == 0 || done <= total));
    OV_FUZZ_CHECK(sequence == last_sequence + 1);
    last_sequence = sequence;
    /* An accepted step with flag 16 closes the run, and any step accepted after it fails the check
       above. */
    closed = (flags & 16) != 0;
  }
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  OvFuzzInput in = {data, size};
  /* The first byte picks the check and the rest of the input feeds it. */
  switch (ov_fuzz_u8(&in) % 3) {
    case 0: check_create_params(&in); break;
    case 1: check_callbacks(&in); break;
    default: check_startup_steps(&in); break;
  }
  return 0;
}
