/* The substrate is built with hidden visibility: only what is marked here leaves the library.
 * OV_EXPORT_ALIAS gives a hidden function a second, exported name at the same address, so the
 * library's own table and calls keep binding to its own code even when another library in the
 * global scope (the engine bridge) exports the same name. */
#ifndef OV_SUBSTRATE_EXPORT_H
#define OV_SUBSTRATE_EXPORT_H

#define OV_EXPORT __attribute__((visibility("default")))
#define OV_EXPORT_ALIAS(target) __attribute__((alias(#target), visibility("default")))

#endif
