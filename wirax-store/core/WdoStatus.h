#pragma once

#include <memory>
#include <string>

// The store layer's status: an integer code (0 = success) and an optional message.
// Failures travel as statuses, never as exceptions across component boundaries.
// A status is not changed after it is handed out, except through WdoHandleCtx::clear
// and setErrMsg, which the holder must not use while other threads read the object.
class WdoStatus {
public:
    WdoStatus() = default;
    WdoStatus(int code, const std::string& message);
    virtual ~WdoStatus() = default;

    WdoStatus(const WdoStatus&) = default;
    WdoStatus& operator=(const WdoStatus&) = default;

    // A copy of the message text, or "null" when no message is held; never the code.
    std::string toString() const;

    bool isOk() const { return code == 0; }
    bool isNotSupported() const { return code == 4001; }
    bool isFileNotFound() const { return code == 3001; }
    bool isFileAlreadyExists() const { return code == 4111; }

    int code = 0;
    std::shared_ptr<std::string> message;
};
