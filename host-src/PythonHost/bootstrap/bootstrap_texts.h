/* The embedded Python texts, generated at build time from the sources beside this header. */
#ifndef OV_PYTHONHOST_BOOTSTRAP_TEXTS_H
#define OV_PYTHONHOST_BOOTSTRAP_TEXTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The importer and the sandbox, one text run top to bottom in each control module. */
extern const char ov_bootstrap_script[];
/* The optional-integrations loader, joined into the control source. */
extern const char ov_optional_loader_script[];

#ifdef __cplusplus
}
#endif

#endif
