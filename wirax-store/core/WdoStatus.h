#pragma once

#include <memory>
#include <string>

// The store layer's codes. The code is a bare integer on the wire and in printed statuses,
// and any value may arrive (an HTTP status travels as HttpStatusBase + status); these are
// the values the system sets and tests for, each with what it stands for.
struct WdoCode {
    enum : int {
        Ok = 0,
        InternalError = 1000,       // an unexpected state (an absent response object), a failed wait on a call
        InvalidParameter = 1001,    // an argument, option record or configuration is absent or invalid
        ArgumentError = 1002,       // a command's own argument errors; a request that does not match its list
        BufferUnavailable = 1004,   // no IO buffer is available at once
        ChecksumError = 1005,       // checksum failure (file-system codes 30044 and 30045)
        OptionParseError = 1008,    // an option value cannot be parsed
        MemoryNotEnough = 1009,     // memory not enough (IO buffers exhausted, no buffer space)
        HttpFailure = 2000,         // an HTTP exchange failed (transport failure, unexpected answer)
        HttpConnectFailure = 2001,  // no connection to the HTTP service
        HttpTimeout = 2002,         // an HTTP exchange timed out
        FileNotFound = 3001,
        IOError = 3005,               // IO error; every file-system code without a store code of its own
        HttpBodySizeMismatch = 3009,  // a response body of another length than expected
        GeneralError = 4000,          // error-path records of directory operations; a reply without a status line
        NotSupported = 4001,          // operation not supported by this store
        ParentNotDirectory = 4110,
        FileAlreadyExists = 4111,
        InvalidPath = 4112,  // invalid path or URL
        WriteFailure = 4115,
        ReadFailure = 4116,
        ReadTimeout = 4117,        // waiting for an asynchronous read timed out
        UploadTimeout = 4118,      // waiting for uploads timed out
        OpenReaderFailure = 4119,  // a reader cannot be opened
        InvalidArgument = 4120,    // invalid argument or missing object (absent store, offset out of range ...)
        RemoteFailure = 4121,      // file-system code 30009
        LeaseExpired = 4122,
        RemoteFailure27 = 4123,  // file-system code 30027
        RemoteFailure28 = 4124,  // file-system code 30028
        SnapshotError = 4125,
        EndOfFile = 4126,
        RemoteFailure60 = 4127,  // file-system code 30060
        RemoteFailure61 = 4128,  // file-system code 30061
        AlreadyBeingCreated = 4129,
        ServerStandby = 4130,
        UnresolvedPath = 4133,
        TooManySymlinks = 4134,
        AccessDenied = 5002,       // access control, traverse access control, ACL and snapshot access failures
        HttpStatusBase = 6000,     // + an HTTP status of the transports' table (6404, 6502 ...)
        CloudClientError = 23000,  // the object-store side: no HTTP client, an object URL that does not parse
        TaskGroupReleased = 23001,
        CredentialOptionsInvalid = 23003,  // credential options of the wrong kind or missing
        CredentialsUnavailable = 23005,    // credentials cannot be obtained
        HttpOtherStatusBase = 50000,       // + an HTTP error status outside the transports' table
    };
};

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
    bool isNotSupported() const { return code == WdoCode::NotSupported; }
    bool isFileNotFound() const { return code == WdoCode::FileNotFound; }
    bool isFileAlreadyExists() const { return code == WdoCode::FileAlreadyExists; }

    int code = 0;
    std::shared_ptr<std::string> message;
};
