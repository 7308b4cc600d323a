// The bridge's areas compile with hidden visibility; what other libraries (and Java) reach is
// marked with this.
#ifndef OV_BRIDGE_EXPORT_H
#define OV_BRIDGE_EXPORT_H

#define OV_BRIDGE_EXPORT __attribute__((visibility("default")))

#endif
