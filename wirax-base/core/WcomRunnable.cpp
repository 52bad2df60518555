/*
 * Wraps a task's doRun() so that run() returns normally whether the task was skipped, threw or
 * finished.
 */
#include "wirax-base/core/WcomRunnable.h"

#include <exception>

#include "wirax-base/core/Spd2GlogLogMessage.h"

void WcomRunnable::run() {
    // Read once, before the work: run() does not notice a skip set after this check.
    if (isSkip()) {
        return;
    }
    try {
        doRun();
    } catch (const std::exception& e) {
        LOG(ERROR) << "Task failed with an exception: " << e.what();
    } catch (...) {
        LOG(ERROR) << "Task failed with an unknown exception";
    }
}
