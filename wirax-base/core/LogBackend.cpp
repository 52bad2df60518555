/*
 * Flushes the backend's stream, if it has one, without ever owning it.
 */
#include "wirax-base/core/LogBackend.h"

void LogBackend::flush() {
    if (outStream != nullptr) {
        outStream->flush();
    }
}

LogBackend::~LogBackend() {
    if (outStream != nullptr) {
        outStream->flush();
    }
    outStream = nullptr;
}
