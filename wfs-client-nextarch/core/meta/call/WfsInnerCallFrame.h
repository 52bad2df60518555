#pragma once

#include <functional>
#include <memory>
#include <string>

class WfsHttpBaseCall;
class WfsHttpRequest;
class WfsHttpResponse;
class WfsStoreHandleCtx;

// The one road every namespace RPC takes: client service and time-out, the HTTP client,
// the path check, the body, the send, the status handed to the handle context, the answer
// read, and the log lines. The outcome always reaches the handle context decorated with
// the request id, the service's error code and its error text, whatever the log level.
//
// A handle context that already holds an error gets nothing sent and keeps its error. A
// path-carrying RPC refuses a missing or empty path (30004 "Empty path") and a path that is
// not a valid file name or not UTF-8 before anything is sent, and sends the standard form
// it checked. A body that could not be written whole (WfsHttpRequest::getBodyStatus) is not
// sent: the call ends with that status. Runs on the caller's thread; no state of its own.
class WfsInnerCallFrame {
public:
    // What the log lines of one RPC say. Each verbose line (verbosity above 2) is built as
    // words, the path (when the RPC has one), suffix, " from bucket " and the bucket; the
    // success line adds " dur " and " kvyServerElapsed ", the failure line the code and text.
    struct Lines {
        std::string before;
        std::string success;
        std::string failure;
        std::string suffix;
        // The warning after an answer that could not be read: this text, or, when empty,
        // "execute failed to parse response, err=" and the status text.
        std::string parseWarning;
        bool logNoClient = true;
        bool checkAfterPrepare = false;
        // The RPC's own checks of its other arguments, run once the HTTP client is taken and
        // the path checked, before anything is logged or sent. False stops the call; the
        // check has left its status on the handle. It may fill in the words of the lines.
        std::function<bool(Lines&)> check;
    };

    // path: null for an RPC without a path; otherwise the path to check, replaced by its
    // standard form before prepare runs. prepare builds the body.
    static void run(WfsHttpBaseCall& call, const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                    const std::shared_ptr<WfsHttpRequest>& request, const std::shared_ptr<WfsHttpResponse>& response,
                    const Lines& lines, std::shared_ptr<std::string>* path, const std::function<void()>& prepare);

    // The path check of run, for RPCs with more than one path: a missing or empty path is
    // refused (30004 "Empty path"), an invalid one keeps the check's status and logs warning;
    // otherwise path becomes its standard form and the answer is true.
    static bool checkPath(WfsHttpBaseCall& call, const std::shared_ptr<WfsStoreHandleCtx>& ctx,
                          std::shared_ptr<std::string>& path, const char* warning);

    // The printed form of a possibly missing string.
    static const std::string& shown(const std::shared_ptr<std::string>& text);
};
