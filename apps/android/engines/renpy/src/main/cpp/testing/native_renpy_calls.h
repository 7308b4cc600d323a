// The input, lifecycle, surface, audio and catalog natives of NativeRenPy, called through the JVM from the
// calling thread as Java would call them. Each throws (std::runtime_error) when Java left an
// exception pending, except text, which answers it.
#ifndef OV_BRIDGE_NATIVE_RENPY_CALLS_H
#define OV_BRIDGE_NATIVE_RENPY_CALLS_H

#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/bridge_test_support.h"

namespace bridge_test::natives {

void stop();
void input(int32_t type, int32_t index, int32_t code, int32_t modifiers, float x, float y, int64_t timeMs);
// "" when no exception was left pending, else "<class>: <message>" (cleared).
std::string text(const JavaText &text);
void extended(int32_t type, int32_t device, int32_t control, int64_t timeMs, float value, float x, float y);
bool androidKey(int32_t keyCode, bool down, int64_t timeMs);

void lifecycle(int32_t type, int32_t value, int64_t detail);
// surface may be null.
void surface(jobject surface, int32_t width, int32_t height, int32_t orientation);
void surfaceWithGeometry(jobject surface, int32_t width, int32_t height, float scale, float inset0, float inset1,
                         float inset2, float inset3, int32_t orientation);
void setAudioVolume(float volume);
void setKeepAudioInBackground(bool keep);
bool isMuteWithSilentModeEnabled();
int32_t abiVersion();
// std::nullopt for a null answer.
JavaText audioDriverName();

// A Java String[] (std::nullopt: null, and so for each element); supportsCatalogPayload.
using JavaTexts = std::optional<std::vector<JavaText>>;
bool supportsCatalogPayload(const JavaText &abi, const JavaText &setId, const JavaText &release,
                            const JavaTexts &modules, const JavaTexts &requirements);

// A new android.view.Surface stand-in, as a global reference the caller deletes.
jobject newSurface(int32_t width, int32_t height);
void deleteGlobal(jobject ref);

}  // namespace bridge_test::natives

#endif
