/* An engine catalog's side of the FriBidi forwarders, built once against each media library:
 * reports where its import of fribidi_log2vis is bound and calls through it. */
#include <fribidi.h>
#include <stddef.h>

#ifdef OV_SDL1_MEDIA_NAMES
FriBidiLevel OVAndroidSDL1Media_fribidi_log2vis(const FriBidiChar *str, FriBidiStrIndex len,
                                                FriBidiParType *pbase_dir, FriBidiChar *visual_str,
                                                FriBidiStrIndex *positions_L_to_V,
                                                FriBidiStrIndex *positions_V_to_L,
                                                FriBidiLevel *embedding_levels);
#define IMPORTED_LOG2VIS OVAndroidSDL1Media_fribidi_log2vis
#else
#define IMPORTED_LOG2VIS fribidi_log2vis
#endif

void *fribidi_importer_log2vis_address(void) { return (void *)&IMPORTED_LOG2VIS; }

int fribidi_importer_log2vis(const FriBidiChar *text, int length, FriBidiChar *visual) {
  FriBidiParType direction = FRIBIDI_PAR_ON;
  return IMPORTED_LOG2VIS(text, length, &direction, visual, NULL, NULL, NULL) != 0;
}
