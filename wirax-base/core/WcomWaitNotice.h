#pragma once

#include <string>

// What a program says while it waits for a source or service that did not answer: the
// first failed attempt of each thing waited for is logged at WARNING and, in a program
// that asked for it, also written to standard error as it happens, so that an operator
// sees why a command is silent instead of an empty screen for minutes. Callers pass text
// with no secrets in it, and quote what a service answered as WcomShownText::serviceText
// bounds it; the line is said on one line with no control byte (WcomShownText::escapeControls),
// the caller's own words whole.
// Every operation may be called from any thread.
class WcomWaitNotice {
public:
    // Standard error gets the notices from now on (a command-line program turns this on;
    // a library inside another program leaves its standard error alone by default).
    static void enableStandardError(bool enable);

    // Says `line` once for `what` (the thing waited for): later calls with the same `what`
    // say nothing. Returns true when the line was said.
    static bool firstFailure(const std::string& what, const std::string& line);

    // Forgets every `what` said so far (for tests that start over within one process).
    static void resetForTesting();
};
