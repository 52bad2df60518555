/*
 * Hands the text first to the synchronous log, with a newline added, and then, without one, to the
 * stream if logging is ready.
 */
#include "wirax-base/core/WcomStartupReport.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/core/WcomLogging.h"

void wcomStartupReport(const char* file, int line, int severity, const std::string& text) {
    SyncLogger::getInstance()->log(file, line, severity, text + "\n");
    if (WcomLogging::isLoggingReady()) {
        Spd2GlogLogMessage(file, line, severity).stream() << text;
    }
}
