// Scripting the RenPyPlatformServices stand-in from C++: what each up-call answers, which one
// throws, and the log of calls the bridge made. Methods are named as in Java ("displayDpi").
// Every function throws std::runtime_error when the Java side refuses (an unknown method, a value
// of the wrong type) or the class is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::jvm::services {

// No answers, no throwing methods, an empty call log; video descriptors it held are closed.
void reset();

void answerText(const char *method, const std::string &utf8);
void answerNull(const char *method);  // methods answering a String only
void answerBool(const char *method, bool value);
void answerInt(const char *method, int32_t value);
void answerLong(const char *method, int64_t value);
void answerDouble(const char *method, double value);

// The method throws a RuntimeException with this message, after logging its call.
void throwOn(const char *method, const std::string &message);

// Oldest first, each as name(arguments) with strings in double quotes: speak("hi"),
// reportViewport(1080, 1920, 0, 0, 1080, 1920).
std::vector<std::string> calls();
void clearCalls();

}  // namespace ov::jvm::services
