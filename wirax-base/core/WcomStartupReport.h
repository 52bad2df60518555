#pragma once

#include <string>

// Reports from code that may run before the main logging starts (configuration loading,
// process-id files, credential set-up): each line goes to the synchronous safe log and,
// once the main logging reports itself ready, through the glog-style front as well.
// severity: 0 INFO, 1 WARNING, 2 ERROR, 3 FATAL. Thread-safe.
void wcomStartupReport(const char* file, int line, int severity, const std::string& text);
