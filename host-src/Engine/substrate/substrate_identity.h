/* What this substrate build is: its Python ABI, interpreter line, module initialiser kind and the
 * accessor and module set lookup names come from the build (for example OV_SUBSTRATE_ABI "cp312",
 * OV_SUBSTRATE_PYTHON_LINE "3.12", OV_SUBSTRATE_INITIALIZER_ABI 2); the rest is derived here. */
#ifndef OV_SUBSTRATE_IDENTITY_H
#define OV_SUBSTRATE_IDENTITY_H

#if !defined(OV_SUBSTRATE_ABI) || !defined(OV_SUBSTRATE_PYTHON_LINE) || !defined(OV_SUBSTRATE_INITIALIZER_ABI) || \
    !defined(OV_SUBSTRATE_DESCRIPTOR_ACCESSOR) || !defined(OV_SUBSTRATE_MODULE_SET_LOOKUP)
#error "the substrate's ABI parameters come from its build"
#endif

#define OV_SUBSTRATE_ID "renpy-substrate-" OV_SUBSTRATE_ABI "-android"
#define OV_SUBSTRATE_UNION_ID "renpy-native-union-" OV_SUBSTRATE_ABI "-android"
/* The standard library directory below the substrate root (the Python home). */
#define OV_SUBSTRATE_STDLIB_SUBDIR "lib/python" OV_SUBSTRATE_PYTHON_LINE

#endif
