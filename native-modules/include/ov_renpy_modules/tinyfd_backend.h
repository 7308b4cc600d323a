/* The engine's dialog functions (those of its renpy.tfd module), answered on Android by the Java
 * side through the engine bridge's ov_renpy_android_dialog. Each call blocks the calling thread
 * (the engine's main thread) until Java answers. Every failure gives the empty result: 0 or null.
 *
 * A returned text lives in the calling thread's reply buffer until that thread's next dialog
 * request, or until it ends. A library that carries the backend exports it when it compiles the
 * backend with OV_TINYFD_EXPORTED; one that builds with hidden visibility otherwise keeps the
 * functions inside. */
#ifndef OV_TINYFD_BACKEND_H
#define OV_TINYFD_BACKEND_H

#ifdef OV_TINYFD_EXPORTED
#define OV_TINYFD_API __attribute__((visibility("default")))
#else
#define OV_TINYFD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The reply read as a decimal int; 0 without a reply. */
OV_TINYFD_API int tinyfd_notifyPopup(const char *title, const char *message, const char *icon_type);
OV_TINYFD_API int tinyfd_messageBox(const char *title, const char *message, const char *dialog_type,
                                    const char *icon_type, int default_button);

/* A null default input asks for a password. */
OV_TINYFD_API char *tinyfd_inputBox(const char *title, const char *message, const char *default_input);
OV_TINYFD_API char *tinyfd_saveFileDialog(const char *title, const char *default_path, int pattern_count,
                                          const char *const *patterns, const char *description);
OV_TINYFD_API char *tinyfd_openFileDialog(const char *title, const char *default_path, int pattern_count,
                                          const char *const *patterns, const char *description,
                                          int allow_multiple);
OV_TINYFD_API char *tinyfd_selectFolderDialog(const char *title, const char *default_path);

/* The initial colour is default_hex when set, else default_rgb as "#rrggbb". A reply of the form
 * "#rrggbb" is returned and, when result_rgb is set, stored there; anything else gives null and
 * leaves result_rgb untouched. */
OV_TINYFD_API char *tinyfd_colorChooser(const char *title, const char *default_hex,
                                        const unsigned char default_rgb[3], unsigned char result_rgb[3]);

#ifdef __cplusplus
}
#endif

#endif
