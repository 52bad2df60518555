#pragma once

#include <memory>
#include <string_view>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The report a run writes on standard output is part of its result. A line that cannot be
// written whole (a full disk, /dev/full) fails the run, whatever the command did: the first
// such write is kept, and the run ends with exit status 1 and one line on standard error
// naming the reason. A reader that went away (a closed pipe) ends nothing: the run goes on
// and ends as it would, as a tool read by `head` is expected to.
class WfsCommandOutput {
public:
    // Opens /dev/null, for reading only, on each standard stream the run was started without
    // (`>&-`), before anything else is opened: the first file or connection opened would
    // otherwise take that number, and the report would go into a log file or a service's
    // connection, with success. A write to it fails, so that a closed standard output fails
    // the run as a full one does.
    static void holdStandardStreams();
    // Writes `text` and a line end to standard output and flushes them. False once standard
    // output has failed, with this line or an earlier one (a closed pipe is no failure).
    static bool printLine(std::string_view text);
    // Why standard output failed ("could not write to standard output: <reason>"), or null.
    static std::shared_ptr<WfsStatus> failure();
    // The exit status of the run whose command ended with `exitStatus`: what is still
    // buffered is flushed first, and a standard output that failed makes it 1, said on
    // standard error.
    static int finish(int exitStatus);
};
